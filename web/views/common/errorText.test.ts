import { expect, it } from 'vitest';
import { errorText } from './errorText';

it.each([
  ['Failed to fetch', '连不上数据服务，请确认它已启动后再试（Failed to fetch）'],
  ['NetworkError when attempting to fetch resource.', '连不上数据服务，请确认它已启动后再试（NetworkError when attempting to fetch resource.）'],
  ['', '保存失败'],
  [undefined, '保存失败'],
  ['名称已存在', '名称已存在'],
])('shows %j as %j', (error, shown) => {
  expect(errorText(error, '保存失败')).toBe(shown);
});

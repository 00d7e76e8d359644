// The assistant's conversation as plain data: messages, how the agent's streamed chunks change
// them, how a task for the agent is put together, and the texts of the progress strip.

export type MessageRole = 'user' | 'agent' | 'system';
export type AgentStatus = 'running' | 'done' | 'error';

export interface Message {
  role: MessageRole;
  text: string;
  /** User messages: the data URLs of the attached pictures. */
  images?: string[];
  /** Agent messages only. */
  status?: AgentStatus;
}

/** A picture waiting to be sent; `path` is where the host saved it (absent when saving failed). */
export interface Attachment {
  dataUrl: string;
  path?: string | null;
  name: string;
}

export interface Chunk {
  kind: string;
  text?: string | null;
}

export const ROLE_DESCRIPTIONS: Readonly<Record<string, string>> = {
  owner: '老板，拥有全部权限',
  manager: '店长，管理本店业务与审批，不能管理用户',
  cashier: '收银员，能收银、会员充值、查看商品与机位，不能查看财务与工资',
  technician: '网管，负责机位维护与商品库存，不涉及资金',
  accountant: '财务，负责账务处理与报表，不能操作收银',
};

export const PICTURE_ONLY_TEXT = '（图片）';
export const TIME_LIMIT_MS = 190_000;
export const TIME_LIMIT_MESSAGE = '执行超时（超过 190 秒）';

function lastRunningIndex(messages: readonly Message[]): number {
  for (let i = messages.length - 1; i >= 0; i--) {
    if (messages[i].role === 'agent' && messages[i].status === 'running') return i;
  }
  return -1;
}

/** Whether a chunk of this kind ends the run. */
export function isFinalChunk(kind: string): boolean {
  return kind === 'done' || kind === 'error';
}

/** The message list after one chunk: it goes to the last running agent message, if any. */
export function applyChunk(messages: readonly Message[], chunk: Chunk): readonly Message[] {
  const at = lastRunningIndex(messages);
  if (at < 0) return messages;
  const old = messages[at];
  const text = typeof chunk.text === 'string' ? chunk.text : '';
  const joined = text === '' ? old.text : old.text === '' ? text : `${old.text}\n${text}`;
  const status: AgentStatus = chunk.kind === 'done' ? 'done' : chunk.kind === 'error' ? 'error' : 'running';
  const next = messages.slice();
  next[at] = { ...old, text: joined, status };
  return next;
}

/** Gives the last running agent message the status; unchanged when none is running. */
export function settleLastRunning(messages: readonly Message[], status: AgentStatus): readonly Message[] {
  const at = lastRunningIndex(messages);
  if (at < 0) return messages;
  const next = messages.slice();
  next[at] = { ...messages[at], status };
  return next;
}

export function hasRunning(messages: readonly Message[]): boolean {
  return lastRunningIndex(messages) >= 0;
}

export interface Asker {
  name: string;
  username: string;
  role: string;
  roleName: string;
  storeName: string;
  perms: Iterable<string>;
}

/** The lines that tell the agent who is asking and with what rights, ending in a line feed. */
export function contextBlock(asker: Asker): string {
  const perms = [...asker.perms].sort();
  return (
    [
      `[当前用户] ${asker.name}（${asker.roleName}）`,
      `[账号] ${asker.username}`,
      `[门店] ${asker.storeName}`,
      `[权限] ${perms.length > 0 ? perms.join(', ') : '无'}`,
      '[项目] 诺维电竞仪表盘',
      `[角色说明] ${ROLE_DESCRIPTIONS[asker.role] ?? ''}`,
    ].join('\n') + '\n'
  );
}

/** The saved pictures' paths for the agent to read; pictures without a path are left out. */
export function pictureBlock(attachments: readonly Attachment[]): string {
  const paths = attachments.map((a) => a.path).filter((p): p is string => typeof p === 'string' && p !== '');
  if (paths.length === 0) return '';
  return `\n\n（随附图片，请先读取再处理：\n${paths.map((p) => `- ${p}`).join('\n')}\n）`;
}

export function composeTask(asker: Asker | null, question: string, attachments: readonly Attachment[]): string {
  return ((asker ? contextBlock(asker) : '') + question + pictureBlock(attachments)).trim();
}

/** The file extension for a picture's MIME type ("image/jpeg" → "jpg"). */
export function pictureExtension(type: string): string {
  const sub = type.slice(type.indexOf('/') + 1) || 'png';
  return sub === 'jpeg' ? 'jpg' : sub;
}

export function progressText(seconds: number): string {
  if (seconds < 5) return '正在启动 agent…';
  if (seconds < 15) return '正在分析任务…';
  if (seconds < 30) return '正在读取数据 / 执行操作…';
  if (seconds < 60) return '任务较复杂，请稍候…';
  return '执行时间较长，可以继续等待或关闭面板';
}

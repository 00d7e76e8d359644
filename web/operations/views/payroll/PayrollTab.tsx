// The "工资表" tab of the staff screen.

import { ViewPlaceholder } from '../../../views/placeholders/ViewPlaceholder';

export interface PayrollTabProps {
  can: (key: string) => boolean;
}

export function PayrollTab(_props: PayrollTabProps) {
  return <ViewPlaceholder title="工资表" initialTab="payroll" />;
}

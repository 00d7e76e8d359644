// The "审批" tab of the staff screen.

import { ViewPlaceholder } from '../../../views/placeholders/ViewPlaceholder';

export interface ApprovalsTabProps {
  can: (key: string) => boolean;
}

export function ApprovalsTab(_props: ApprovalsTabProps) {
  return <ViewPlaceholder title="审批" initialTab="approval" />;
}

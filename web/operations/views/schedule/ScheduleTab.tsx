// The month schedule of the staff screen. (Being built; the props are fixed.)

export interface ScheduleTabProps {
  /** Whether the signed-in user holds a permission key (PERM.STAFF_SCHEDULE …). */
  can: (key: string) => boolean;
}

export function ScheduleTab(_props: ScheduleTabProps) {
  return <div data-testid="schedule-tab" />;
}

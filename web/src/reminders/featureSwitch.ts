// Reminder sync runs only in builds that turn it on (a build for the local services does).
export function remindersEnabled(value: string | undefined = import.meta.env.VITE_REMINDERS_ENABLED): boolean {
  return value === 'ON';
}

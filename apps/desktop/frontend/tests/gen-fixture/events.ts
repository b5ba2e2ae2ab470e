// Stand-in for the generated list while the build has none: same shape, a few names.
export const EVENTS = ["library:covers", "project:external", "settings:changed"] as const;
export type EventName = (typeof EVENTS)[number];

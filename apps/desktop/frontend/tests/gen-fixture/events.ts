// Stand-in for the generated list while the build has none: same shape, a few names.
export const events = ["library:covers", "project:external", "settings:changed"] as const;

export type EventName = (typeof events)[number];

export const eventHook = "qm-event";

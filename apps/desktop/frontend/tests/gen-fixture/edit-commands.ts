// Stand-in for the generated list while the build has none: same shape, a few edit commands.
export const editCommands = ["clip_add_text", "clip_delete", "clip_modify", "clip_move"] as const;

export type EditCommandName = (typeof editCommands)[number];

export interface EditCommandArgs {
  clip_add_text: { text: string; start: number; duration?: number };
  clip_delete: { clip_ids: string[] };
  clip_modify: { clip_ids: string[]; opacity?: number | null; label?: string | null; x?: number | null };
  clip_move: { clip_ids: string[]; delta?: number; to?: number | null };
}

export type EditCall<C extends EditCommandName = EditCommandName> = {
  [K in C]: { command: K; args: EditCommandArgs[K] };
}[C];

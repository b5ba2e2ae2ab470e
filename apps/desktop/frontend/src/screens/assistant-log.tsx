// The assistant's conversation: the person's words with their attachments, the assistant's
// answers with the steps it took, and the steps of the turn still working, kept scrolled to the end.
import { useEffect, useRef } from "preact/hooks";
import type { CommandAnswers } from "../gen.js";

export type Line = CommandAnswers["assistant_chat_load"][number];

export const fileName = (p: string) => p.split("/").pop() ?? p;

export function AssistantLog({ lines, live, working }: { lines: Line[]; live: string[]; working: boolean }) {
  const end = useRef<HTMLDivElement>(null);
  useEffect(() => end.current?.scrollIntoView({ block: "end" }), [lines.length, live.length]);
  return (
    <div class="assistant-log" aria-live="polite" data-testid="assistant-log">
      {lines.length === 0 && !working && (
        <div class="assistant-empty muted">
          <p>Ask for an edit in your own words.</p>
          <p class="small">
            "Make the title bigger and fade it in", "cut the silence at the start", "match this look" with a
            picture.
          </p>
        </div>
      )}
      {lines.map((l, i) => (
        <div key={i} class={`assistant-line ${l.role}`} data-testid={`assistant-${l.role}`}>
          {l.attachments && (
            <div class="assistant-chips">
              {l.attachments.map((a) => (
                <span class="chip" key={a}>
                  {fileName(a)}
                </span>
              ))}
            </div>
          )}
          <p>{l.text}</p>
          {l.steps && l.steps.length > 0 && (
            <ul class="assistant-steps small">
              {l.steps.map((s, k) => (
                <li key={k} class={s.endsWith("(failed)") ? "failed" : ""}>
                  {s}
                </li>
              ))}
            </ul>
          )}
        </div>
      ))}
      {working && (
        <div class="assistant-line assistant working" data-testid="assistant-working">
          <p class="muted">Working…</p>
          <ul class="assistant-steps small">
            {live.map((s, k) => (
              <li key={k}>{s}</li>
            ))}
          </ul>
        </div>
      )}
      <div ref={end} />
    </div>
  );
}

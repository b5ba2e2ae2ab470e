// Cutting the subject or the person out of the selected clip's picture, with the work's progress
// as the tool reports it.
import { type Signal, useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { invoke, onEvent } from "../bridge.js";
import type { CommandName } from "../gen.js";
import { cutoutProgress, cutoutState } from "../model/cutout.js";
import type { JsonObject } from "../model/json.js";
import { project } from "../store.js";
import { type Outcome, Result, runTool } from "./tool-run.js";

const CUT_TOOLS = [
  "remove_background",
  "subject_prepare",
  "person_prepare",
] as const satisfies readonly CommandName[];

export function CutoutSection({
  busy,
  selected,
}: {
  busy: Signal<string | null>;
  selected: JsonObject | null;
}) {
  const cutOut = useSignal<Outcome>(null);
  const cutProgress = useSignal<string | null>(null);

  useEffect(
    () =>
      onEvent("task:progress", (payload) => {
        const line = cutoutProgress(payload, CUT_TOOLS);
        if (line) cutProgress.value = line;
      }),
    [],
  );

  const cut = cutoutState(selected, project.value);
  const cutRun = (what: string, call: () => Promise<unknown>, done: string) => {
    cutProgress.value = null;
    return runTool(busy, what, cutOut, call, "cut-out", done).finally(() => (cutProgress.value = null));
  };
  const removeBackground = (on: boolean) =>
    cut.kind === "ready" &&
    cutRun(
      "cut",
      () => invoke("remove_background", { args: { clip_id: cut.clipId, on } }),
      on ? "Cut out the subject." : "The whole picture shows again.",
    );
  const preparePerson = () =>
    cut.kind === "ready" &&
    cutRun(
      "person",
      () => invoke("person_prepare", { args: { clip_id: cut.clipId } }),
      "Prepared the person.",
    );

  return (
    <section class="snd-section" data-testid="cutout-section">
      <h3>Cut out</h3>
      <p class="muted small">
        Cuts the subject out of the selected clip's picture on this computer, or prepares the person for the
        effects that follow them. The cut-out is made once per file.
      </p>
      {cut.kind === "none" && (
        <div class="muted small" data-testid="cutout-why">
          {cut.why}
        </div>
      )}
      {cut.kind === "ready" && (
        <div class="muted small" data-testid="cutout-state">
          {cut.removed
            ? "The background is removed."
            : cut.hasMatte
              ? "A cut-out is ready."
              : "No cut-out yet."}
          {cut.subjects > 0 ? ` ${cut.subjects} named cut-out${cut.subjects === 1 ? "" : "s"}.` : ""}
        </div>
      )}
      <div class="tp-row">
        {cut.kind === "ready" && cut.removed ? (
          <button
            class="tool"
            data-testid="cutout-show"
            disabled={busy.value !== null}
            onClick={() => void removeBackground(false)}
          >
            Show the background
          </button>
        ) : (
          <button
            class="tool"
            data-testid="cutout-run"
            disabled={busy.value !== null || cut.kind !== "ready"}
            onClick={() => void removeBackground(true)}
          >
            {busy.value === "cut" ? "Cutting out…" : "Remove the background"}
          </button>
        )}
        <button
          class="tool"
          data-testid="cutout-person"
          disabled={busy.value !== null || cut.kind !== "ready"}
          onClick={() => void preparePerson()}
        >
          {busy.value === "person" ? "Preparing…" : "Prepare the person"}
        </button>
      </div>
      {busy.value !== null && cutProgress.value && (
        <div class="muted small" data-testid="cutout-progress">
          {cutProgress.value}
        </div>
      )}
      <Result outcome={cutOut.value} id="cutout" />
    </section>
  );
}

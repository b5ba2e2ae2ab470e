// The AI edits that wait for the person: each open review with its changes (ticked ones stay on
// the timeline, unticked ones are taken off at once), finished by keeping the ticked ones, all
// or none; and storyboards an agent prepared, approved (built as one undo step) or dropped.
import { signal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { onEvent } from "../bridge.js";
import type { AnswerJson, CommandAnswers } from "../gen.js";
import { isObject } from "../model/json.js";
import { attempt, loadProject } from "../store.js";

type Status = CommandAnswers["review_status"];
type Review = Status["reviews"][number];
type Change = Review["changes"][number];
type Storyboard = Status["storyboards"][number];

// A storyboard's scenes, as the tool that made it wrote them.
function scenes(board: Storyboard): AnswerJson[] {
  return Array.isArray(board.scene) ? board.scene : [];
}

// A scene as the review list names it: its title, else its words, else its place.
function sceneName(scene: AnswerJson, i: number): string {
  if (isObject(scene)) {
    if (typeof scene.title === "string") return scene.title;
    if (typeof scene.text === "string") return scene.text;
  }
  return `Scene ${i + 1}`;
}

export const reviewStatus = signal<Status>({ ended: null, reviews: [], storyboards: [] });

export async function refreshReviews(): Promise<void> {
  const s = await attempt("review_status");
  if (s) reviewStatus.value = s;
}

export function waitingCount(): number {
  const s = reviewStatus.value;
  return s.reviews.reduce((n, r) => n + r.changes.length, 0) + s.storyboards.length;
}

async function tick(review: Review, change: Change, accepted: boolean) {
  if (
    (await attempt("review_set", { call: { review_id: review.id, change_ids: [change.id], accepted } })) ===
    undefined
  )
    return;
  await loadProject();
  await refreshReviews();
}

async function finish(review: Review, keep: "ticked" | "all" | "none") {
  if ((await attempt("review_finish", { call: { review_id: review.id, keep } })) === undefined) return;
  await loadProject();
  await refreshReviews();
}

async function decide(board: Storyboard, approve: boolean) {
  if ((await attempt("storyboard_decide", { call: { storyboard_id: board.id, approve } })) === undefined)
    return;
  await loadProject();
  await refreshReviews();
}

export function ReviewList() {
  useEffect(() => {
    void refreshReviews();
    const offs = [
      onEvent("review:changed", () => void refreshReviews()),
      onEvent("project:external", () => void refreshReviews()),
    ];
    return () => offs.forEach((off) => off());
  }, []);
  const { reviews, storyboards } = reviewStatus.value;
  if (reviews.length === 0 && storyboards.length === 0) return null;
  return (
    <section class="review-list" data-testid="review-list" aria-label="AI changes to review">
      {reviews.map((r) => {
        const kept = r.changes.filter((c) => c.accepted).length;
        return (
          <div class="review-card" key={r.id} data-testid="review" data-review-id={r.id}>
            <header>
              <span class="review-source">{r.source === "assistant" ? "Assistant" : r.source}</span>
              <span class="muted small">
                {kept} of {r.changes.length} kept
              </span>
            </header>
            {r.title && <p class="review-title small muted">{r.title}</p>}
            <ul>
              {r.changes.map((c) => (
                <li key={c.id} class={c.accepted ? "" : "dropped"}>
                  <label>
                    <input
                      type="checkbox"
                      checked={c.accepted}
                      data-testid="review-change"
                      data-change-id={c.id}
                      onChange={(e) => void tick(r, c, (e.target as HTMLInputElement).checked)}
                    />
                    <span>{c.label}</span>
                  </label>
                </li>
              ))}
            </ul>
            {r.decidable === false && (
              <p class="warn small">
                The project was edited after these changes: keep them as they are or undo those edits first.
              </p>
            )}
            <div class="review-actions">
              <button class="primary" data-testid="review-keep" onClick={() => void finish(r, "ticked")}>
                Keep {kept === r.changes.length ? "all" : `${kept}`}
              </button>
              <button class="ghost" data-testid="review-discard" onClick={() => void finish(r, "none")}>
                Discard all
              </button>
            </div>
          </div>
        );
      })}
      {storyboards.map((b) => (
        <div class="review-card storyboard" key={b.id} data-testid="storyboard" data-storyboard-id={b.id}>
          <header>
            <span class="review-source">Storyboard{b.source ? ` · ${b.source}` : ""}</span>
            <span class="muted small">{scenes(b).length} scenes</span>
          </header>
          <ol>
            {scenes(b).map((s, i) => (
              <li key={i} class="small">
                {sceneName(s, i)}
              </li>
            ))}
          </ol>
          <div class="review-actions">
            <button class="primary" data-testid="storyboard-approve" onClick={() => void decide(b, true)}>
              Build it
            </button>
            <button class="ghost" data-testid="storyboard-drop" onClick={() => void decide(b, false)}>
              Drop
            </button>
          </div>
        </div>
      ))}
    </section>
  );
}

// The New project form: a title and the canvas shape the project starts in.
import { useSignal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import { SHAPES } from "../model/shapes.js";
import { ShapeChoice } from "./shape-choice.js";

export function NewProject({
  onCreate,
  onCancel,
}: {
  onCreate: (title: string, aspect: string) => void;
  onCancel: () => void;
}) {
  const input = useRef<HTMLInputElement>(null);
  const aspect = useSignal(SHAPES[0].aspect);
  useEffect(() => input.current?.focus(), []);
  return (
    <form
      class="new-project card"
      data-testid="new-project-form"
      onSubmit={(e) => {
        e.preventDefault();
        onCreate(input.current?.value ?? "", aspect.value);
      }}
      onKeyDown={(e) => e.key === "Escape" && onCancel()}
    >
      <div class="new-project-row">
        <label for="new-title">Title</label>
        <input id="new-title" ref={input} placeholder="Untitled" data-testid="new-project-title" />
      </div>
      <div class="new-project-row">
        <span class="new-project-label">Shape</span>
        <ShapeChoice name="new-project" value={aspect.value} onChange={(a) => (aspect.value = a)} />
      </div>
      <div class="new-project-actions">
        <button type="button" class="ghost" onClick={onCancel}>
          Cancel
        </button>
        <button type="submit" class="primary" data-testid="create-project">
          Create
        </button>
      </div>
    </form>
  );
}

// The canvas shapes side by side, each drawn as a small frame of its own shape with its name
// and where it is used; the chosen one is marked.
import { SHAPES, shapeBox } from "../model/shapes.js";

export function ShapeChoice({
  value,
  onChange,
  name,
}: {
  value: string;
  onChange: (aspect: string) => void;
  name: string;
}) {
  return (
    <div class="shape-choice" role="radiogroup" aria-label="Shape" data-testid={`${name}-shapes`}>
      {SHAPES.map((s) => {
        const box = shapeBox(s.aspect, 28);
        return (
          <button
            key={s.aspect}
            type="button"
            role="radio"
            aria-checked={value === s.aspect}
            class={`shape-option ${value === s.aspect ? "on" : ""}`}
            data-testid={`${name}-shape`}
            data-aspect={s.aspect}
            title={s.use}
            onClick={() => onChange(s.aspect)}
          >
            <span class="shape-frame-box">
              <span class="shape-frame" style={{ width: `${box.width}px`, height: `${box.height}px` }} />
            </span>
            <span class="shape-name">{s.name}</span>
            <span class="shape-aspect muted small">{s.aspect}</span>
          </button>
        );
      })}
    </div>
  );
}

// The export's shape: the project's own, or another one the video is reframed to for this file
// alone (the project keeps its shape).
import type { ExportShape, Reframe } from "../model/exports.js";
import { SHAPES, shapeLabel } from "../model/shapes.js";

const REFRAMES: [Reframe, string][] = [
  ["fit", "Whole picture (bars)"],
  ["fill", "Fill (crop the sides)"],
  ["follow_cursor", "Follow the cursor"],
];

export function ExportShapeFields({
  aspect,
  shape,
  onChange,
}: {
  aspect: string;
  shape: ExportShape | undefined;
  onChange: (shape: ExportShape | undefined) => void;
}) {
  const other = shape && shape.aspect !== aspect ? shape : undefined;
  return (
    <>
      <label>
        Shape
        <select
          data-testid="export-shape"
          value={other?.aspect ?? ""}
          onChange={(e) => {
            const to = (e.target as HTMLSelectElement).value;
            onChange(to ? { aspect: to, reframe: other?.reframe ?? "fit" } : undefined);
          }}
        >
          <option value="">The project's ({shapeLabel(aspect)})</option>
          {SHAPES.filter((s) => s.aspect !== aspect).map((s) => (
            <option key={s.aspect} value={s.aspect}>
              {shapeLabel(s.aspect)}
            </option>
          ))}
        </select>
      </label>
      {other && (
        <label>
          Reframe
          <select
            data-testid="export-reframe"
            value={other.reframe}
            onChange={(e) =>
              onChange({ ...other, reframe: (e.target as HTMLSelectElement).value as Reframe })
            }
          >
            {REFRAMES.map(([id, label]) => (
              <option key={id} value={id}>
                {label}
              </option>
            ))}
          </select>
        </label>
      )}
    </>
  );
}

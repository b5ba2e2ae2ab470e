"""Validates JSON files against a JSON Schema.

usage: validate_json.py [--expect-invalid] SCHEMA INSTANCE...

Exit 0 when every INSTANCE is valid, or with --expect-invalid when every
INSTANCE is rejected; 1 otherwise; 2 when SCHEMA itself is unusable.
The dialect follows the schema's $schema (draft 2020-12 when absent).
Relative $refs resolve against SCHEMA's location. Duplicate object keys
and NaN/Infinity count as invalid JSON: the C++ side does not accept them.
"""

import argparse
import json
import pathlib
import sys
import warnings

import jsonschema


class LoadError(Exception):
    pass


def _no_duplicate_keys(pairs):
    seen = {}
    for key, value in pairs:
        if key in seen:
            raise LoadError(f"duplicate key {key!r}")
        seen[key] = value
    return seen


def _no_constant(name):
    raise LoadError(f"{name} is not JSON")


def load(path: pathlib.Path):
    try:
        with path.open(encoding="utf-8") as f:
            return json.load(f, object_pairs_hook=_no_duplicate_keys,
                             parse_constant=_no_constant)
    except (OSError, UnicodeDecodeError, json.JSONDecodeError) as e:
        raise LoadError(str(e)) from e


def where(error) -> str:
    return "".join(f"[{p!r}]" if isinstance(p, int) else f".{p}"
                   for p in error.absolute_path) or "(root)"


# One validator of each meta-schema, kept for every schema checked in this process: making it
# afresh resolves the meta-schema's own references again each time, which was most of the time
# a run over many schemas took. Schemas already found sound are not checked again.
_meta_validators = {}
_sound_schemas = set()


def check_schema(cls, schema) -> None:
    """What cls.check_schema(schema) does: raises SchemaError for the first fault found."""
    key = (cls, json.dumps(schema, sort_keys=True))
    if key in _sound_schemas:
        return
    meta = _meta_validators.get(cls)
    if meta is None:
        meta_cls = jsonschema.validators.validator_for(cls.META_SCHEMA, default=cls)
        meta = meta_cls(cls.META_SCHEMA, format_checker=getattr(meta_cls, "FORMAT_CHECKER", None))
        _meta_validators[cls] = meta
    for error in meta.iter_errors(schema):
        raise jsonschema.SchemaError.create_from(error)
    _sound_schemas.add(key)


def main() -> int:
    parser = argparse.ArgumentParser(description="Validate JSON files against a schema.")
    parser.add_argument("--expect-invalid", action="store_true",
                        help="succeed only if every instance is rejected")
    parser.add_argument("schema", type=pathlib.Path)
    parser.add_argument("instances", type=pathlib.Path, nargs="+")
    args = parser.parse_args()

    try:
        schema = load(args.schema)
        cls = jsonschema.validators.validator_for(
            schema, default=jsonschema.Draft202012Validator)
        check_schema(cls, schema)
    except (LoadError, jsonschema.SchemaError) as e:
        print(f"{args.schema}: unusable schema: {e}", file=sys.stderr)
        return 2

    # RefResolver is deprecated in newer jsonschema but is all Debian 12 has.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        resolver = jsonschema.RefResolver(
            base_uri=args.schema.resolve().as_uri(), referrer=schema)
        validator = cls(schema, resolver=resolver,
                        format_checker=jsonschema.FormatChecker())

    failed = 0
    for path in args.instances:
        try:
            instance = load(path)
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", DeprecationWarning)
                errors = sorted(validator.iter_errors(instance),
                                key=lambda e: list(map(str, e.absolute_path)))
            problems = [f"{where(e)}: {e.message}" for e in errors]
        except LoadError as e:
            problems = [f"not loadable: {e}"]
        except jsonschema.RefResolutionError as e:
            print(f"{args.schema}: unresolvable $ref: {e}", file=sys.stderr)
            return 2

        if args.expect_invalid:
            if problems:
                print(f"{path}: rejected as expected ({problems[0]})")
            else:
                print(f"{path}: valid, but expected to be rejected", file=sys.stderr)
                failed += 1
        else:
            for problem in problems:
                print(f"{path}: {problem}", file=sys.stderr)
            failed += bool(problems)

    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

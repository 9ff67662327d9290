"""The part of JSON Schema (2020-12) that schema/corvane-result.json uses: type, enum,
required, properties, additionalProperties (false), items, pattern and $ref into $defs.
A keyword outside that part fails, so the schema cannot use one unchecked."""
import re

KEYWORDS = {"type", "enum", "required", "properties", "additionalProperties", "items", "pattern", "$ref"}
ANNOTATIONS = {"$schema", "title", "description", "$defs"}
TYPES = {
    "object": lambda v: isinstance(v, dict),
    "array": lambda v: isinstance(v, list),
    "string": lambda v: isinstance(v, str),
    "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "boolean": lambda v: isinstance(v, bool),
    "null": lambda v: v is None,
}


def validate(instance, schema, root=None, where="$"):
    """Raises AssertionError naming the first place where |instance| breaks |schema|."""
    root = root or schema
    unknown = set(schema) - KEYWORDS - ANNOTATIONS
    if unknown:
        raise AssertionError("%s: unsupported schema keywords %s" % (where, sorted(unknown)))
    if "$ref" in schema:
        name = schema["$ref"]
        if not name.startswith("#/$defs/"):
            raise AssertionError("%s: unsupported $ref %s" % (where, name))
        validate(instance, root["$defs"][name[len("#/$defs/"):]], root, where)
    if "type" in schema:
        types = schema["type"] if isinstance(schema["type"], list) else [schema["type"]]
        if not any(TYPES[t](instance) for t in types):
            raise AssertionError("%s: %r is not of type %s" % (where, instance, types))
    if "enum" in schema and not any(instance == e and type(instance) is type(e) for e in schema["enum"]):
        raise AssertionError("%s: %r is not one of %s" % (where, instance, schema["enum"]))
    if "pattern" in schema and isinstance(instance, str) and not re.search(schema["pattern"], instance):
        raise AssertionError("%s: %r does not match %s" % (where, instance, schema["pattern"]))
    if isinstance(instance, dict):
        for name in schema.get("required", []):
            if name not in instance:
                raise AssertionError("%s: %s is missing" % (where, name))
        properties = schema.get("properties", {})
        for name, value in instance.items():
            if name in properties:
                validate(value, properties[name], root, "%s.%s" % (where, name))
            elif schema.get("additionalProperties") is False:
                raise AssertionError("%s: %s is not allowed" % (where, name))
    if isinstance(instance, list) and "items" in schema:
        for i, item in enumerate(instance):
            validate(item, schema["items"], root, "%s[%d]" % (where, i))

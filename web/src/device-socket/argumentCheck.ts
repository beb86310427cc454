// The zod schemas of the capability table's argument rules, and the check that turns their
// problems into one "path.to.arg: problem; …" message.
import { z } from 'zod';

import type { ArgRule, CapabilityRow } from './capabilityTable';

const PARENT_SEGMENT = /(^|[/\\])\.\.([/\\]|$)/;
const MESSAGE_REF = /^.+::.+::.+$/;
const FOLDER_NAME = /^[A-Za-z0-9_-]+$/;

function baseSchema(rule: ArgRule): z.ZodType {
  switch (rule.kind) {
    case 'path':
      return z
        .string()
        .min(1, 'path is empty')
        .refine((value) => !PARENT_SEGMENT.test(value), "path must not contain '..'");
    case 'text':
      return z.string();
    case 'nonEmpty':
      return z.string().min(1, 'must not be empty');
    case 'bool':
      return z.boolean();
    case 'int': {
      let schema = z.number().int();
      if (rule.min !== undefined) schema = schema.min(rule.min);
      if (rule.max !== undefined) schema = schema.max(rule.max);
      return schema;
    }
    case 'number':
      return z.number();
    case 'date':
      return z.string().min(4, 'must be a date');
    case 'messageRef':
      return z.string().regex(MESSAGE_REF, 'ref must be account::mailbox::id');
    case 'emails':
      return z.array(z.email()).min(rule.min ?? 1, 'at least one address is required');
    case 'url':
      return z.url();
    case 'strings':
      return z.array(z.string());
    case 'folderName':
      return z.string().regex(FOLDER_NAME, 'only letters, digits, "_" and "-"');
  }
}

function ruleSchema(rule: ArgRule): z.ZodType {
  let schema = baseSchema(rule);
  if (rule.nullable) {
    schema = schema.nullable();
  }
  if (rule.default !== undefined) {
    return schema.default(rule.default as never);
  }
  return rule.optional ? schema.optional() : schema;
}

export function argsSchema(row: CapabilityRow): z.ZodType<Record<string, unknown>> {
  const shape = Object.fromEntries(
    Object.entries(row.args).map(([name, rule]) => [name, ruleSchema(rule)]),
  );
  // Unknown keys are dropped, as the native tools ignore them anyway.
  const object = z.object(shape);
  const { oneOf } = row;
  if (oneOf === undefined) {
    return object;
  }
  return object.refine(
    (args) => oneOf.groups.some((group) => group.every((name) => args[name] !== undefined)),
    oneOf.message,
  );
}

const schemas = new Map<CapabilityRow, z.ZodType<Record<string, unknown>>>();

// Null counts as absent, except where a rule keeps it.
function withoutNulls(row: CapabilityRow, args: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(
    Object.entries(args).filter(([name, value]) => value !== null || row.args[name]?.nullable),
  );
}

export type ArgsCheck = { ok: true; args: Record<string, unknown> } | { ok: false; message: string };

export function checkArgs(row: CapabilityRow, args: Record<string, unknown>): ArgsCheck {
  let schema = schemas.get(row);
  if (schema === undefined) {
    schema = argsSchema(row);
    schemas.set(row, schema);
  }
  const read = schema.safeParse(withoutNulls(row, args));
  if (read.success) {
    return { ok: true, args: read.data };
  }
  const message = read.error.issues
    .map((issue) => `${issue.path.length > 0 ? issue.path.join('.') : 'args'}: ${issue.message}`)
    .join('; ');
  return { ok: false, message };
}

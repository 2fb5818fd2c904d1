// Checks workflows of the repository host with its own parser, against its own workflow
// schema, as the host reads them when they run.
//   node validate.mjs <the @actions/workflow-parser package folder> <workflow>...
// Prints each error as "file (Line: L, Col: C): what", and exits with 1 when there is any.
import { readFileSync } from "node:fs";
import { register } from "node:module";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

// The parser reads its schema as a JSON module, which Node.js loads only when told it is one.
register("./json-imports.mjs", import.meta.url);
const [parserFolder, ...workflows] = process.argv.slice(2);
const { parseWorkflow, convertWorkflowTemplate, NoOperationTraceWriter } = await import(
  pathToFileURL(join(parserFolder, "dist", "index.js")).href
);

let failed = workflows.length === 0;
for (const name of workflows) {
  const parsed = parseWorkflow({ name, content: readFileSync(name, "utf8") }, new NoOperationTraceWriter());
  if (parsed.value) {
    await convertWorkflowTemplate(parsed.context, parsed.value);
  }
  for (const error of parsed.context.errors.getErrors()) {
    console.log(error.message);
    failed = true;
  }
}
process.exit(failed ? 1 : 0);

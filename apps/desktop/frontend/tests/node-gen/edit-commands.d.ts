// What the modules compiled for node's tests see of the edit commands' list. The page's own build
// checks the same modules against the program's list; here only their code is wanted.
export type EditCommandName = string;

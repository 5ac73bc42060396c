/*
 * std.ch: the standard commands (?, SET ..., USE ...) are built into the preprocessor and in
 * force in every script; a script that includes this file gets nothing more.
 */

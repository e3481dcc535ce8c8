#pragma once
// Template messages: the fields written between "<#" and "#>" in a template's subject and
// body, filled in when the template is opened.
//
//   "<#=" prompt "#>"   asks the user (the prompt is the question) and takes the typed text;
//   "<#" expression "#>" takes the first column of the first row of
//                        "select " + expression (+ " from state" when it names no table).
//
// Prompt fields go first, then expression fields; each field is searched from the left (the
// first start marker, then the first end marker after it) and every occurrence of the same
// field takes the one value, so a prompt is asked once per text.
//
// An inserted value is final text. It is never searched for markers again, so a value that
// holds "<#...#>" (typed by the user, or read from a stored message by an expression) stays
// as it is, and the expansion always ends. A typed answer that lies inside an expression
// field enters the statement as one SQL text literal, never as statement text: with the
// quotes the template put right around it ('<#=name#>') it takes their place, and inside a
// longer quoted string ('%<#=name#>%') that string is joined around it with concat.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

class TDM1;

// Replaces each occurrence of find in text, scanning from the left and going on after each
// inserted replacement, so that text the replacement brought in is never matched in the same
// call. Gives whether anything was replaced. An empty find replaces nothing.
bool ReplaceAllOccurrences(std::string& text, std::string_view find, std::string_view replacement);

// Asks the user with prompt and gives the typed text.
using PromptFn = std::function<std::string(const std::string& prompt)>;

// Shown the statements of a text's expression fields, after its prompt fields and before any
// statement runs; true lets them run.
using ConfirmFn = std::function<bool(const std::vector<std::string>& statements)>;

enum class ExpandResult {
    Done,             // no field is left
    UnmatchedMarker,  // a start marker without an end marker after it: the fields before it
                      // are filled in, the rest of the text is as it was
    Declined,         // the statements were not confirmed: the expression fields are left as
                      // they are (the prompt fields are filled in)
};

// Expands the fields of text in place, asking through ask for each prompt field. Throws
// ZelError with the server's text when the store rejects an expression (text is then
// partly expanded and the caller opens nothing), and the not-connected message without a
// connection.
// With confirm, no statement runs unless confirm was shown it first: it gets every distinct
// statement of the text's expression fields at once (none when the text has none: confirm is
// then not called), and a statement that comes about only while the fields are filled in (a
// value completing a field) is not run either: the expansion stops there (Declined).
ExpandResult ExpandTemplate(TDM1& dm, std::string& text, const PromptFn& ask,
                            const ConfirmFn& confirm = {});

// Whether a template row's header column shows that the user wrote it: the editor ends every
// header it stores with CR LF, and stores a lone CR LF when there is nothing else. A received
// message's header is its header lines joined by CR LF, never ending with one: a received
// message made a template (its state set to 5) is not the user's, nor a row stored before the
// editor marked its headers (header empty), until the editor saves it again.
bool WrittenInEditor(std::string_view header);

// The header column the editor stores for a draft, sent mail or template whose header lines
// are header (each ending with CR LF, or empty): header, or a lone CR LF for none.
std::string EditorHeader(std::string_view header);

// The statement an expression field runs: "select " + expression, followed by " from state"
// when the lower-case expression does not hold "from" (also inside a name such as mailfrom).
std::string ExpressionStatement(std::string_view expression);

}  // namespace zel

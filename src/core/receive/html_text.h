#pragma once
// The readable text of an HTML part, for a message that has no plain-text part: what a reader
// sees, without anything loaded from the network. Standard C++ and the codec only (fuzzed).

#include <string>
#include <string_view>

namespace zel {

// html (Shift_JIS) as plain Shift_JIS text with CR LF lines. Tags are dropped; <br> ends a
// line; block elements (p, div, li, tr, h1-h6, blockquote, table, ul, ol, pre, hr) start a new
// line, and <p> leaves an empty line between paragraphs; the contents of <head>, <style>,
// <script>, <title> and comments are dropped; runs of blanks and line breaks in the text become
// one space (inside <pre> they stay). Entities are decoded: the named ones mail uses (&nbsp;
// &amp; &lt; &gt; &quot; &apos; &copy; &reg; &yen; ...) and &#NNN; / &#xHH; (a character
// without a Shift_JIS form becomes "?"); an unknown entity stays as written. Linear in the
// size of html. The result ends with CR LF unless it is empty.
std::string HtmlToText(std::string_view html);

}  // namespace zel

// Cutting a byte string at a delimiter.
#pragma once

#include <string>
#include <vector>

// Appends the pieces of `text` between occurrences of `delimiter` to `list`,
// after what it already holds. Any of the delimiter's characters at the very
// start are skipped; after that every occurrence ends a piece, so an empty
// piece between two delimiters counts and a text ending with the delimiter
// yields an empty last piece. An empty text, or one made only of delimiter
// characters, appends nothing. An empty delimiter cuts nowhere: the text is
// one piece.
void SplitString(const std::string& text, std::vector<std::string>* list,
                 const std::string& delimiter);

#pragma once

#include "bsx/document.h"
#include "review/finding.h"

#include <vector>

namespace qhkj::review {

// The reviewer's check of the values in an inquiry file, after its structure check: empty and
// out-of-domain attributes, cells against their column declarations, row arithmetic, and the counts
// and totals that must agree across tables (rules K01 … K19). Reads every table that has a schema
// and a data node; a file without a Heading root gives nothing. The findings come in document order
// of what they point at. Never changes the document.
std::vector<Finding> checkContent(const bsx::Document& document);

} // namespace qhkj::review

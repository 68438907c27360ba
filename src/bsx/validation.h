#pragma once

#include "bsx/document.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace qhkj::bsx {

// The check could not finish: a 专业工程 node with fewer than two child nodes whose first child
// does not already end its check. The problems found until then are dropped with it.
class ValidationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checks an open inquiry file against the table catalogue (the check behind the main window's B_check button) and
// returns the problems in the order found, each line numbered and worded for the problem list window:
// "1.询标文件中：编码非“UTF-8”，请检查！". An empty list means the structure is sound.
// Throws ValidationError as described above; never changes the document.
std::vector<std::string> validateStructure(const Document& document);

} // namespace qhkj::bsx

/*
 * Lets handlers that request no subtree captures inherit a do-nothing callback.
 */
#include "ZedarIdev/xml/SAXHandler.h"

namespace zedaridev {

void SAXHandler::didCapture(std::string_view, std::string_view) {}

} // namespace zedaridev

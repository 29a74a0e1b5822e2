/*
 * Dumps a JSON value compactly on one line, replacing invalid UTF-8.
 */
#include "upgrade/JsonText.h"

std::string JsonLine(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

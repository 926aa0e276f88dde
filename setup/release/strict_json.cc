#include "setup/release/strict_json.h"

#include <set>
#include <vector>

#include "setup/release/json_text.h"

namespace kavori::release {

namespace {

using nlohmann::json;

// As deep as the reader goes before it gives up on a text anyway.
const size_t kMaxDepth = 10000;

// Sees the reader's tokens in order. Each open object or array keeps the keys seen in it so far
// (an array's stay empty).
class UniqueKeys : public nlohmann::json_sax<json> {
 public:
  Status error;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (!open_.back().insert(name).second) {
      error = fail("duplicate or invalid JSON key");
      return false;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    // Once the first value is whole, the reader complains only about what follows it.
    error = fail(complete_ ? "trailing JSON" : ex.what());
    return false;
  }

 private:
  bool value() {
    if (open_.empty())
      complete_ = true;
    return true;
  }
  bool open() {
    if (open_.size() >= kMaxDepth) {
      error = fail("JSON nests too deeply");
      return false;
    }
    open_.emplace_back();
    return true;
  }
  bool close() {
    open_.pop_back();
    return value();
  }

  std::vector<std::set<std::string>> open_;
  bool complete_ = false;
};

}  // namespace

Status uniqueValue(const std::string& bytes) {
  UniqueKeys walk;
  if (!json::sax_parse(bytes, &walk, json::input_format_t::json, /*strict=*/true) && !walk.error)
    return fail("invalid JSON");
  return walk.error;
}

Status parseStrict(const std::string& bytes, nlohmann::json* value) {
  if (Status err = checkJSONText(bytes))
    return err;
  if (Status err = uniqueValue(bytes))
    return err;
  json parsed = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded())
    return fail("invalid JSON");
  *value = std::move(parsed);
  return std::nullopt;
}

}  // namespace kavori::release

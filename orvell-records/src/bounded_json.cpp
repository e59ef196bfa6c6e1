/*
 * Reads JSON text into an nlohmann value while refusing nesting past the caller's limit, and hands
 * failures of the text back as a Fault. The entry point picks a tree builder, and the parser's
 * events then pass through a depth-counting filter into it. The builder writes into a value owned
 * by the entry point, which is moved out once the parse succeeds.
 */
#include "orvell_records/bounded_json.h"

#include <utility>

namespace orvell_records::bounded_json {

namespace {

using Json = nlohmann::json;

// nlohmann's own tree builders (the plain one and the one that asks the
// callback), handed every event but the one that opens a level past the
// bound, which ends the read there.
template <class Tree>
class Bounded {
public:
    Bounded(Tree& tree, std::size_t max_depth) : tree_(tree), max_depth_(max_depth) {}
    bool null() { return tree_.null(); }
    bool boolean(bool v) { return tree_.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return tree_.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return tree_.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) { return tree_.number_float(v, s); }
    bool string(Json::string_t& v) { return tree_.string(v); }
    bool binary(Json::binary_t& v) { return tree_.binary(v); }
    bool key(Json::string_t& v) { return tree_.key(v); }
    // The depth is checked first, so the builder is never told of a level that is refused.
    bool start_object(std::size_t n) { return deeper() && tree_.start_object(n); }
    bool end_object() { return --depth_, tree_.end_object(); }
    bool start_array(std::size_t n) { return deeper() && tree_.start_array(n); }
    bool end_array() { return --depth_, tree_.end_array(); }
    template <class Exception>
    bool parse_error(std::size_t at, const std::string& token, const Exception& e) {
        return tree_.parse_error(at, token, e);
    }
    bool too_deep() const { return too_deep_; }

private:
    // With a limit of 2, "[[1]]" passes; the third bracket of "[[[1]]]" makes the depth 3, and the
    // false returned stops the parser.
    bool deeper() {
        too_deep_ = ++depth_ > max_depth_;
        return !too_deep_;
    }
    Tree& tree_;
    std::size_t max_depth_;
    std::size_t depth_ = 0;
    bool too_deep_ = false;
};

template <class Tree>
std::expected<Json, Fault> read(std::string_view text, std::size_t max_depth, Tree& tree, Json& value) {
    try {
        Bounded<Tree> bounded(tree, max_depth);
        if (!Json::sax_parse(text, &bounded)) {
            if (bounded.too_deep())
                return std::unexpected(Fault{true, "nested more than " + std::to_string(max_depth) + " levels deep"});
            // Malformed text normally arrives in the catch below, because both builders are made
            // to throw.
            return std::unexpected(Fault{false, "not JSON"});
        }
    } catch (const Json::exception& e) {
        // Drops nlohmann's "[json.exception.parse_error.101] " style prefix, leaving the sentence
        // for people.
        std::string what = e.what();
        if (const auto end = what.find("] "); what.starts_with("[json.exception") && end != std::string::npos)
            what.erase(0, end + 2);
        return std::unexpected(Fault{false, std::move(what)});
    }
    // value is a reference, so without the move the whole tree would be copied.
    return std::move(value);
}

}  // namespace

std::expected<Json, Fault> parse(std::string_view text, std::size_t max_depth, const Json::parser_callback_t& keep) {
    Json value;
    // An empty std::function throws when called, so without a callback the plain builder is used.
    if (!keep) {
        nlohmann::detail::json_sax_dom_parser<Json> tree(value, true);
        return read(text, max_depth, tree, value);
    }
    nlohmann::detail::json_sax_dom_callback_parser<Json> tree(value, keep, true);
    auto got = read(text, max_depth, tree, value);
    // As nlohmann's own parse with a callback: a top level the callback
    // let go of is null.
    if (got && got->is_discarded()) *got = nullptr;
    return got;
}

}  // namespace orvell_records::bounded_json

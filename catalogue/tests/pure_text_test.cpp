// The pure module's text: its literals, and that it carries the native
// module's texts from their one source. What the module does is held by the
// pytest suite, which runs on it.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "capi/messages.hpp"
#include "catalogue/tests/reference_catalogue.hpp"
#include "catalogue_gen/emit_pure.hpp"
#include "catalogue_gen/generator.hpp"
#include "icon/attribute_docs.hpp"

namespace {

using namespace glyphora;

TEST(PureText, PythonLiteralsEscapeWhatWouldEndOrChangeThem) {
    const struct {
        std::string_view text;
        std::string_view literal;
    } cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"a\"b", "'a\"b'"},                    // double quotes inside: single-quoted, unescaped
        {"it's", "\"it's\""},
        {"both \" and '", "\"both \\\" and '\""},  // both: double-quoted, the double escaped
        {"back\\slash", "\"back\\\\slash\""},
        {std::string_view("nul\0tab\tline\n\x7f", 14), "\"nul\\x00tab\\x09line\\x0a\\x7f\""},
        {"\xc3\xa9", "\"\xc3\xa9\""},           // UTF-8 passes as it is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(catalogue_gen::python_literal(c.text), c.literal) << c.literal;
    }
}

TEST(PureText, TakesTheNativeTextsFromTheirSource) {
    const auto g = catalogue_gen::generate("catalogue/icons.tsv", catalogue_test::reference_data());
    ASSERT_TRUE(g.diagnostics.empty());
    const catalogue_gen::GeneratedFile* pure = nullptr;
    for (const auto& file : g.files) {
        if (file.path == catalogue_gen::pure_module_file_path) pure = &file;
    }
    ASSERT_NE(pure, nullptr);
    const std::string& text = pure->text;
    for (const icon::AttributeDoc& attribute : icon::attribute_docs) {
        EXPECT_NE(text.find(catalogue_gen::python_literal(attribute.doc)), std::string::npos) << attribute.name;
    }
    for (std::string_view piece : {std::string_view(icon::icon_class_doc), icon::repr_prefix,
                                   icon::icon_type_module, capi::messages::unknown_type_name}) {
        EXPECT_NE(text.find(catalogue_gen::python_literal(piece)), std::string::npos) << piece;
    }
    EXPECT_NE(text.find("\"get_icon() takes 1 positional arguments but %d were given\""), std::string::npos);
    EXPECT_NE(text.find("\"argument 'slug': '%s' object cannot be converted to 'PyString'\""), std::string::npos);
}

}  // namespace

#include "catalogue_gen/emit_pure.hpp"

#include <array>
#include <cstdio>

#include "capi/messages.hpp"
#include "catalogue_gen/diagnostic.hpp"
#include "catalogue_gen/emit_text.hpp"
#include "finder/get_icon_signature.hpp"
#include "icon/attribute_docs.hpp"

namespace glyphora::catalogue_gen {

namespace msg = capi::messages;

std::string python_literal(std::string_view text) {
    const bool has_double = text.find('"') != std::string_view::npos;
    const char quote = has_double && text.find('\'') == std::string_view::npos ? '\'' : '"';
    std::string out(1, quote);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == quote || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    out += quote;
    return out;
}

namespace {

std::string text(std::string_view piece) { return std::string(piece); }

// The messages of get_icon, put together from the pieces the native binding
// uses, with %-placeholders where the native module fills in a value.
struct GetIconMessages {
    std::string too_many;    // %d: the number of positional arguments given
    std::string unexpected;  // %s: the keyword as str() gives it
    std::string multiple;
    std::string missing;
    std::string not_str;     // %s: the __qualname__ of the argument's type
};

GetIconMessages get_icon_messages() {
    const std::string function = text(finder::get_icon_name) + text(msg::call_suffix);
    const std::string parameter = text(finder::get_icon_parameters[0]);
    const std::string quoted = text(msg::quote) + parameter + text(msg::quote);
    GetIconMessages messages;
    messages.too_many = function + text(msg::takes) + num(finder::get_icon_parameters.size()) +
                        text(msg::positional_arguments_but) + "%d" + text(msg::were_given);
    messages.unexpected = function + text(msg::unexpected_keyword) + "%s" + text(msg::quote);
    messages.multiple = function + text(msg::multiple_values) + parameter + text(msg::quote);
    messages.missing = function + text(msg::missing) + num(finder::get_icon_required) +
                       text(msg::required_positional_argument) +
                       (finder::get_icon_required == 1 ? std::string() : text(msg::plural)) +
                       text(msg::names_follow) + quoted;
    messages.not_str = text(msg::argument_prefix) + parameter + text(msg::argument_infix) + text(msg::quote) +
                       "%s" + text(msg::cannot_be_converted) + text(msg::str_target) + text(msg::quote);
    return messages;
}

std::size_t count_family(std::span<const Entry> ordered, Family family) {
    std::size_t count = 0;
    for (const Entry& entry : ordered) count += entry.family == family ? 1 : 0;
    return count;
}

// A refusal's format with the class's full name put in for its "%s", and
// Python's "%s" for the attribute's "%U".
std::string attribute_format(std::string_view format) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format.substr(i, 2) == "%s") {
            out += icon::icon_type_name;
            ++i;
        } else if (format.substr(i, 2) == "%U") {
            out += "%s";
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// The seven field names in the record's order, joined.
std::string field_names(std::string_view separator, std::string_view first = {}) {
    std::string names(first);
    for (std::size_t i = 0; i < icon::attribute_docs.size(); ++i) {
        if (i > 0) names += separator;
        names += icon::attribute_docs[i].name;
    }
    return names;
}

constexpr bool fields_are(std::array<std::string_view, 7> names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] != icon::attribute_docs[i].name) return false;
    }
    return true;
}
static_assert(fields_are({"svg", "slug", "last_modified", "family", "width", "height", "label"}),
              "record_literal writes the fields in the order of icon/attribute_docs.hpp");

// The record tuple of one entry, in the record's field order.
std::string record_literal(const Entry& entry) {
    std::string tuple = "(";
    tuple += python_literal(entry.svg) + ", " + python_literal(entry.slug) + ", " + num(entry.last_modified) +
             ", " + python_literal(family_name(entry.family)) + ", " + num(entry.width) + ", " +
             num(entry.height) + ", " + python_literal(entry.label);
    tuple += ")";
    return tuple;
}

}  // namespace

std::string emit_pure_module(std::string_view input_name, std::span<const Entry> ordered) {
    static_assert(finder::get_icon_parameters.size() == 1 && finder::get_icon_required == 1,
                  "the pure get_icon binds exactly one required parameter");
    const GetIconMessages messages = get_icon_messages();
    const std::string parameter = python_literal(finder::get_icon_parameters[0]);
    std::string out = "# Generated by catalogue_gen from " + escape_text(input_name) +
                      ": the pure-Python build of the glyphora_free_pack module. Do not edit.\n";
    out += "#\n# The free Glyphora icon set, " + num(ordered.size()) + " icons (" +
           num(count_family(ordered, Family::solid)) + " solid, " +
           num(count_family(ordered, Family::regular)) + " regular, " +
           num(count_family(ordered, Family::brands)) +
           " brands), served by plain Python\n"
           "# where no native build of the module fits: the same constants, __all__,\n"
           "# get_icon and Icon, with the native module's docs and messages. Where plain\n"
           "# Python cannot refuse what the native class refuses, the README's table of\n"
           "# host differences says so.\n";
    // The native module's __doc__ is the empty text.
    out += "\"\"\n\n";

    out += "__all__ = [\n";
    out += "    " + python_literal(finder::get_icon_name) + ",\n";
    out += "    " + python_literal(icon::icon_type_short_name) + ",\n";
    for (const Entry& entry : ordered) out += "    \"" + entry.constant_name() + "\",\n";
    out += "]\n\n";

    out += "_TOO_MANY = " + python_literal(messages.too_many) + "\n";
    out += "_UNEXPECTED = " + python_literal(messages.unexpected) + "\n";
    out += "_MULTIPLE = " + python_literal(messages.multiple) + "\n";
    out += "_MISSING = " + python_literal(messages.missing) + "\n";
    out += "_NOT_STR = " + python_literal(messages.not_str) + "\n";
    out += "_UNKNOWN_TYPE_NAME = " + python_literal(msg::unknown_type_name) + "\n";
    out += "_NOT_ICON = " + python_literal(text(msg::quote) + "%s" + text(msg::cannot_be_converted) +
                                           text(icon::icon_type_short_name) + text(msg::quote)) + "\n";
    out += "_CANNOT_CREATE = " + python_literal(text(icon::cannot_create) + "%s.%s" + text(icon::instances)) + "\n";
    out += "_UNKNOWN_NAME = " + python_literal(icon::unknown_name) + "\n";
    out += "_BASE_REFUSED = " + python_literal(text(icon::base_refused_prefix) + icon::icon_type_name +
                                               text(icon::base_refused_suffix)) + "\n";
    out += "_REPR_PREFIX = " + python_literal(icon::repr_prefix) + "\n";
    out += "_REPR_SUFFIX = " + python_literal(icon::repr_suffix) + "\n";
    out += "_FIELDS = (\"" + field_names("\", \"") + "\")\n";
    out += "_NOT_WRITABLE = " + python_literal(attribute_format(icon::not_writable_format)) + "\n";
    out += "_NO_ATTRIBUTE = " + python_literal(attribute_format(icon::no_attribute_format)) + "\n";
    out += "_READ_ONLY = " + python_literal(attribute_format(icon::read_only_format)) + "\n";
    out += "_CLASS_ASSIGNMENT = " + python_literal(icon::class_assignment_refused) + "\n";
    out += "_CANNOT_PICKLE = " + python_literal(attribute_format(icon::cannot_pickle_format)) + "\n";
    out += "_CLASS_REFUSED = \"cannot %s '%s' attribute of immutable type '\" + " + python_literal(icon::icon_type_name) +
           " + \"'\"\n";
    out +=
        "\n"
        "\n"
        "def _type_text(cls, attribute, stand_in):\n"
        "    # A name attribute of a class as text, or the stand-in where it cannot\n"
        "    # be read as text that has a UTF-8 form. MemoryError, and whatever is\n"
        "    # not an Exception (an interrupt, an exit), passes as it is.\n"
        "    try:\n"
        "        value = getattr(cls, attribute)\n"
        "        if isinstance(value, str):\n"
        "            value = str(value)\n"
        "            if isinstance(value, str):\n"
        "                value.encode(\"utf-8\")\n"
        "                return value\n"
        "    except MemoryError:\n"
        "        raise\n"
        "    except Exception:\n"
        "        pass\n"
        "    return stand_in\n"
        "\n"
        "\n"
        "class _IconClass(type):\n"
        "    # Icon's class: it keeps Icon as it was made, since one change to the\n"
        "    # class would change what every icon of every importer reads, and it\n"
        "    # makes no class that names Icon as a base.\n"
        "\n"
        "    def __new__(metaclass, name, bases, namespace, **kwargs):\n"
        "        if any(isinstance(base, _IconClass) for base in bases):\n"
        "            raise TypeError(_BASE_REFUSED)\n"
        "        return type.__new__(metaclass, name, bases, namespace, **kwargs)\n"
        "\n"
        "    def __setattr__(cls, name, value):\n"
        "        raise TypeError(_CLASS_REFUSED % (\"set\", name))\n"
        "\n"
        "    def __delattr__(cls, name):\n"
        "        raise TypeError(_CLASS_REFUSED % (\"delete\", name))\n"
        "\n"
        "\n"
        "class Icon(metaclass=_IconClass):\n";
    out += "    " + python_literal(icon::icon_class_doc) + "\n\n";
    out +=
        "    # The class reports the module and name the native class reports.\n"
        "    __module__ = " + python_literal(icon::icon_type_module) + "\n"
        "    # One slot per field, in the record's order; the class's attributes of\n"
        "    # those names become read-only properties below.\n"
        "    __slots__ = _FIELDS\n"
        "\n"
        "    def __new__(cls, *args, **kwargs):\n"
        "        raise TypeError(_CANNOT_CREATE % (_type_text(cls, \"__module__\", _UNKNOWN_NAME),\n"
        "                                          _type_text(cls, \"__qualname__\", _UNKNOWN_NAME)))\n"
        "\n"
        "    def __init_subclass__(cls, **kwargs):\n"
        "        raise TypeError(_BASE_REFUSED)\n"
        "\n"
        "    def __setattr__(self, name, value):\n"
        "        _refuse_change(name)\n"
        "\n"
        "    def __delattr__(self, name):\n"
        "        _refuse_change(name)\n"
        "\n"
        "    def __getattr__(self, name):\n"
        "        # Only for a name the class does not have, in the native wording.\n"
        "        raise AttributeError(_NO_ATTRIBUTE % (name,))\n"
        "\n"
        "    def __reduce_ex__(self, protocol):\n"
        "        raise TypeError(_CANNOT_PICKLE)\n"
        "\n"
        "    def __repr__(self):\n"
        "        if not issubclass(type(self), Icon):\n"
        "            raise TypeError(_NOT_ICON % _type_text(type(self), \"__qualname__\", _UNKNOWN_TYPE_NAME))\n"
        "        return _REPR_PREFIX + self.slug + _REPR_SUFFIX\n"
        "\n"
        "\n"
        "def _refuse_change(name):\n"
        "    # An icon never changes: its own attributes are not writable, and it\n"
        "    # takes no attribute of its own.\n"
        "    if isinstance(name, str):\n"
        "        if name == \"__class__\":\n"
        "            raise TypeError(_CLASS_ASSIGNMENT)\n"
        "        if name in _FIELDS:\n"
        "            raise AttributeError(_NOT_WRITABLE % name)\n"
        "        if name != \"__dict__\" and hasattr(Icon, name):\n"
        "            raise AttributeError(_READ_ONLY % name)\n"
        "    raise AttributeError(_NO_ATTRIBUTE % (name,))\n"
        "\n"
        "\n"
        "# The slots' own descriptors fill a new icon; the class's attributes of the\n"
        "# same names are read-only properties over them, with the native docs.\n"
        "_SLOTS = tuple(Icon.__dict__[field] for field in _FIELDS)\n"
        "(" + field_names(", _set_", "_set_") + ") = (slot.__set__ for slot in _SLOTS)\n";
    out += "_DOCS = (\n";
    for (const icon::AttributeDoc& attribute : icon::attribute_docs) out += "    " + python_literal(attribute.doc) + ",\n";
    out += ")\n";
    out +=
        "# Each property is set anew, so that the class lists them in the record's\n"
        "# order (the host lists slots by name).\n"
        "for _field, _slot, _doc in zip(_FIELDS, _SLOTS, _DOCS):\n"
        "    type.__delattr__(Icon, _field)\n"
        "    type.__setattr__(Icon, _field, property(_slot.__get__, None, None, _doc))\n"
        "del _field, _slot, _doc\n"
        "\n"
        "_new_object = object.__new__\n"
        "\n"
        "\n"
        "def _icon(record):\n"
        "    # A new Icon holding the seven fields of `record`.\n"
        "    icon = _new_object(Icon)\n";
    out += "    " + field_names(", ") + " = record\n";
    for (const icon::AttributeDoc& attribute : icon::attribute_docs) {
        out += "    _set_" + std::string(attribute.name) + "(icon, " + attribute.name + ")\n";
    }
    out +=
        "    return icon\n"
        "\n"
        "\n"
        "_UNSET = object()\n"
        "\n"
        "\n"
        "def _bound_argument(args, keywords):\n"
        "    # The argument of any call but the usual one, bound by the native\n"
        "    # rules: too many positional arguments first, then each keyword in\n"
        "    # call order, then a missing argument.\n"
        "    if len(args) > 1:\n"
        "        raise TypeError(_TOO_MANY % len(args))\n"
        "    value = args[0] if args else _UNSET\n"
        "    for keyword in keywords:\n"
        "        if not str.__eq__(keyword, " + parameter + "):\n"
        "            raise TypeError(_UNEXPECTED % (keyword,))\n"
        "        if value is not _UNSET:\n"
        "            raise TypeError(_MULTIPLE)\n"
        "        value = keywords[keyword]\n"
        "    if value is _UNSET:\n"
        "        raise TypeError(_MISSING)\n"
        "    return value\n"
        "\n"
        "\n"
        "def get_icon(*args, **keywords):\n"
        "    # The usual call, one positional str, binds nothing.\n"
        "    if len(args) == 1 and not keywords:\n"
        "        key = args[0]\n"
        "    else:\n"
        "        key = _bound_argument(args, keywords)\n"
        "    if type(key) is not str:\n"
        "        if not isinstance(key, str):\n"
        "            raise TypeError(_NOT_STR % _type_text(type(key), \"__qualname__\", _UNKNOWN_TYPE_NAME))\n"
        "        # The text itself, whatever a subclass makes of hashing or equality.\n"
        "        key = str.__str__(key)\n"
        "    record = _RECORDS.get(key)\n"
        "    if record is None:\n"
        "        # A text with no UTF-8 form (an unpaired surrogate) raises the\n"
        "        # error that the native module's reading of it raises.\n"
        "        if not key.isascii():\n"
        "            key.encode(\"utf-8\")\n"
        "        return None\n"
        "    return _icon(record)\n"
        "\n"
        "\n";
    out += "get_icon.__doc__ = None\n";
    out += "# What inspect and help() show: the native text signature, " +
           escape_text(std::string_view(finder::get_icon_doc).substr(0, std::string_view(finder::get_icon_doc).find('\n'))) +
           ".\n";
    out += "get_icon.__text_signature__ = " +
           python_literal(std::string_view(finder::get_icon_doc)
                              .substr(std::string_view(finder::get_icon_name).size(),
                                      std::string_view(finder::get_icon_doc).find('\n') -
                                          std::string_view(finder::get_icon_name).size())) +
           "\n\n";
    out += "# Each icon's record, by its key, in catalogue order: svg, slug,\n"
           "# last_modified, family, width, height, label.\n";
    out += "_RECORDS = {\n";
    for (const Entry& entry : ordered) out += "    \"" + entry.key() + "\": " + record_literal(entry) + ",\n";
    out += "}\n\n";
    out += "# One constant per icon, in catalogue order, each made once here.\n";
    for (const Entry& entry : ordered) {
        out += entry.constant_name() + " = _icon(_RECORDS[\"" + entry.key() + "\"])\n";
    }
    return out;
}

}  // namespace glyphora::catalogue_gen

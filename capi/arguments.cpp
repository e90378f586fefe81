/*
 * Binds a fast call's arguments to the slots of a Signature's parameters, or builds the TypeError
 * for the first rule the call breaks. bind_arguments copies the positional arguments into the
 * leading slots, places each keyword's value in the slot its name matches, and then checks the
 * required slots. Each failure returns at once. The message helpers assemble their text from the
 * messages pieces, each prefixed by the function's label.
 */
#include "capi/arguments.hpp"

#include <string>

#include "capi/host.hpp"
#include "capi/messages.hpp"
#include "capi/names.hpp"

namespace glyphora::capi {
namespace {

std::string function_label(const Signature& signature) {
    std::string label(signature.function_name);
    label += messages::call_suffix;
    return label;
}

PyError too_many_positional(const Signature& signature, Py_ssize_t given) {
    std::string message = function_label(signature);
    message += messages::takes;
    message += std::to_string(signature.parameters.size());
    message += messages::positional_arguments_but;
    message += std::to_string(given);
    message += messages::were_given;
    return PyError::make(PyExc_TypeError, message);
}

PyError multiple_values(const Signature& signature, std::string_view parameter) {
    std::string message = function_label(signature);
    message += messages::multiple_values;
    message += parameter;
    message += messages::quote;
    return PyError::make(PyExc_TypeError, message);
}

PyError unexpected_keyword(const Signature& signature, PyObject* keyword) {
    // The name as str() renders it; %S does exactly that and copes with text
    // that has no UTF-8 form.
    std::string function = function_label(signature);
    // The function label goes in as a %s argument rather than being spliced into the format text.
    const std::string format =
        "%s" + std::string(messages::unexpected_keyword) + "%S" + std::string(messages::quote);
    PyObject* message = host::unicode_from_format(format.c_str(), function.c_str(), keyword);
    if (message == nullptr) return PyError::fetch();
    return PyError::make(PyExc_TypeError, Ref::steal(message));
}

PyError missing_required(const Signature& signature, std::span<PyObject*> bound) {
    std::string names;
    std::size_t missing = 0;
    // Only unbound required slots are named. With two missing, a and b, the names read 'a', 'b',
    // the count is 2 and the plural suffix is added.
    for (std::size_t i = 0; i < signature.required; ++i) {
        if (bound[i] != nullptr) continue;
        if (missing++ > 0) names += messages::name_separator;
        names += messages::quote;
        names += signature.parameters[i];
        names += messages::quote;
    }
    std::string message = function_label(signature);
    message += messages::missing;
    message += std::to_string(missing);
    message += messages::required_positional_argument;
    if (missing != 1) message += messages::plural;
    message += messages::names_follow;
    message += names;
    return PyError::make(PyExc_TypeError, message);
}

// The parameter that a keyword names, or -1. A name without UTF-8 form names
// no parameter.
Py_ssize_t keyword_parameter(const Signature& signature, PyObject* keyword) {
    if (!PyUnicode_Check(keyword)) return -1;
    auto read = utf8_of(keyword);
    // The failed read leaves an exception pending; it is cleared so that the keyword is reported
    // as unexpected instead.
    if (!read) {
        PyErr_Clear();
        return -1;
    }
    const std::string_view name = read.value().bytes;
    // The search starts past the positional-only parameters, so their names never match a keyword.
    for (std::size_t i = signature.positional_only; i < signature.parameters.size(); ++i) {
        if (signature.parameters[i] == name) return static_cast<Py_ssize_t>(i);
    }
    return -1;
}

}  // namespace

Status bind_arguments(const Signature& signature, PyObject* const* args, Py_ssize_t positional_count,
                      PyObject* keyword_names, std::span<PyObject*> bound) {
    const auto parameter_count = static_cast<Py_ssize_t>(signature.parameters.size());
    // This check comes before the copy, so bound is never written past one slot per parameter.
    if (positional_count > parameter_count) return too_many_positional(signature, positional_count);
    for (Py_ssize_t i = 0; i < positional_count; ++i) bound[static_cast<std::size_t>(i)] = args[i];

    if (keyword_names != nullptr) {
        const Py_ssize_t keyword_count = PyTuple_Size(keyword_names);
        for (Py_ssize_t k = 0; k < keyword_count; ++k) {
            PyObject* keyword = PyTuple_GetItem(keyword_names, k);
            const Py_ssize_t parameter = keyword_parameter(signature, keyword);
            if (parameter < 0) return unexpected_keyword(signature, keyword);
            PyObject*& slot = bound[static_cast<std::size_t>(parameter)];
            // The slot may already hold a positional argument or an earlier keyword's value.
            if (slot != nullptr) return multiple_values(signature, signature.parameters[parameter]);
            // Keyword values follow the positional ones in args. For f(a, x=1), positional_count
            // is 1 and x's value is args[1].
            slot = args[positional_count + k];
        }
    }

    // Only the leading required slots are checked; optional ones stay null when not given.
    for (std::size_t i = 0; i < signature.required; ++i) {
        if (bound[i] == nullptr) return missing_required(signature, bound);
    }
    return ok();
}

}  // namespace glyphora::capi

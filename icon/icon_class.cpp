#include "icon/icon_class.hpp"

#include <cstddef>
#include <string>

#include "capi/boundary.hpp"
#include "capi/host.hpp"
#include "capi/internal_error.hpp"
#include "capi/names.hpp"
#include "capi/once_cell.hpp"
#include "icon/attribute_docs.hpp"

namespace glyphora::icon {
namespace {

using capi::Ref;

// The instance: the host's object header, then the record, nothing else.
struct IconObject {
    PyObject_HEAD
    Icon record;
};

const Icon& record_of(PyObject* self) { return reinterpret_cast<IconObject*>(self)->record; }

enum class Field : std::uintptr_t { svg, slug, last_modified, family, width, height, label };

// The catalogue's text is ASCII throughout (the generator rejects any other
// byte in the icon data), so the one-byte constructor makes the same str as
// decoding the UTF-8 would, and faster.
Ref text_value(std::string_view text) {
    return capi::must_succeed(
        capi::host::unicode_from_latin1(text.data(), static_cast<Py_ssize_t>(text.size())));
}

PyObject* get_field(PyObject* self, void* closure) {
    return capi::boundary([&]() -> capi::Result<Ref> {
        const Icon& record = record_of(self);
        switch (static_cast<Field>(reinterpret_cast<std::uintptr_t>(closure))) {
        case Field::svg: return text_value(record.svg);
        case Field::slug: return text_value(record.slug);
        case Field::family: return text_value(record.family);
        case Field::label: return text_value(record.label);
        case Field::width: return capi::must_succeed(capi::host::long_from_long(record.width));
        case Field::height: return capi::must_succeed(capi::host::long_from_long(record.height));
        case Field::last_modified:
            return capi::must_succeed(capi::host::long_from_unsigned_long(record.last_modified));
        }
        capi::raise_internal_error("unknown Icon attribute");
    });
}

constexpr void* field_closure(Field field) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(field));
}

// Read-only attributes, named and documented from icon/attribute_docs.hpp
// in field order; the table lives as long as the type.
constexpr const AttributeDoc& doc_of(Field field) { return attribute_docs[static_cast<std::size_t>(field)]; }
constexpr PyGetSetDef attribute(Field field) {
    return {doc_of(field).name, get_field, nullptr, doc_of(field).doc, field_closure(field)};
}

PyGetSetDef attributes[] = {
    attribute(Field::svg),    attribute(Field::slug),   attribute(Field::last_modified),
    attribute(Field::family), attribute(Field::width),  attribute(Field::height),
    attribute(Field::label),  {nullptr, nullptr, nullptr, nullptr, nullptr},
};

capi::RaceCell<PyObject*> type_cell;

bool is_icon(PyObject* object) {
    auto* type = reinterpret_cast<PyTypeObject*>(type_cell.get());
    return type != nullptr && (Py_TYPE(object) == type || PyType_IsSubtype(Py_TYPE(object), type));
}

PyObject* icon_repr(PyObject* self) {
    return capi::boundary([&]() -> capi::Result<Ref> {
        if (!is_icon(self)) return capi::conversion_error(self, "Icon");
        std::string text = "< Icon object for slug ";
        text += record_of(self).slug;
        text += " >";
        return capi::make_str(text);
    });
}

// A name attribute of the type being instantiated, or "<unknown>".
std::string type_attribute_text(PyTypeObject* type, capi::InternedName& name) {
    Ref value = Ref::steal(capi::host::object_get_attr(reinterpret_cast<PyObject*>(type), name.get()));
    if (value && PyUnicode_Check(value.get())) {
        Ref text = Ref::steal(capi::host::object_str(value.get()));
        if (auto rendered = capi::utf8_text(text.get())) return *std::move(rendered);
    }
    PyErr_Clear();
    return "<unknown>";
}

PyObject* icon_new(PyTypeObject* subtype, PyObject*, PyObject*) {
    return capi::boundary([&]() -> capi::Result<Ref> {
        std::string message = "cannot create '";
        message += type_attribute_text(subtype, capi::name_module);
        message += ".";
        message += type_attribute_text(subtype, capi::name_qualname);
        message += "' instances";
        return capi::PyError::make(PyExc_TypeError, message);
    });
}

void icon_dealloc(PyObject* self) {
    capi::boundary_void([&] {
        PyTypeObject* type = Py_TYPE(self);
        type->tp_free(self);
        // The host's allocation of a heap-type instance took a reference to the
        // type (CPython and PyPy both do); without giving it back here, every
        // instance made would leave the type's count one higher.
        Py_DECREF(type);
    });
}

PyType_Slot slots[] = {
    {Py_tp_doc, const_cast<char*>("A Generic structure to describe a single icon.")},
    {Py_tp_repr, reinterpret_cast<void*>(icon_repr)},
    {Py_tp_getset, attributes},
    {Py_tp_base, &PyBaseObject_Type},
    {Py_tp_new, reinterpret_cast<void*>(icon_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(icon_dealloc)},
    {0, nullptr},
};

PyType_Spec spec = {
    "glyphora_free_icons_pack.Icon",
    static_cast<int>(sizeof(IconObject)),
    0,
    0,
    slots,
};

}  // namespace

capi::Result<PyObject*> icon_type() {
    if (PyObject* stored = type_cell.get()) return stored;
    PyObject* created = capi::host::type_from_spec(&spec);
    if (created == nullptr) {
        capi::PyError cause = capi::PyError::fetch();
        capi::PyError error =
            capi::PyError::make(PyExc_RuntimeError, "An error occurred while initializing class Icon");
        PyException_SetCause(error.value(), Ref::borrow(cause.value()).release());
        return error;
    }
    PyObject* stored = type_cell.set_or_get(created);
    if (stored != created) Py_DECREF(created);
    return stored;
}

capi::Result<Ref> new_icon_object(const Icon& record) {
    auto type = icon_type();
    if (!type) {
        type.take_error().restore();
        PyErr_WriteUnraisable(nullptr);
        capi::raise_internal_error("failed to create type object for `Icon`");
    }
    PyObject* object = capi::host::type_alloc(reinterpret_cast<PyTypeObject*>(type.value()));
    if (object == nullptr) return capi::PyError::fetch();
    reinterpret_cast<IconObject*>(object)->record = record;
    return Ref::steal(object);
}

}  // namespace glyphora::icon

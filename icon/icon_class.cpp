#include "icon/icon_class.hpp"

#include <atomic>
#include <cstring>
#include <cstddef>
#include <optional>
#include <string>

#include "capi/boundary.hpp"
#include "capi/host.hpp"
#include "capi/internal_error.hpp"
#include "capi/names.hpp"
#include "capi/once_cell.hpp"
#include "icon/attribute_docs.hpp"

namespace glyphora::icon {
namespace {

using capi::PyError;
using capi::Ref;
using capi::Result;

// The instance: the host's object header, then the record, nothing else.
struct IconObject {
    PyObject_HEAD
    Icon record;
};

const Icon& record_of(PyObject* self) { return reinterpret_cast<IconObject*>(self)->record; }

// Every record that the module makes has its text in constant data, so its
// slug is never a null view. An instance that the host allocates on its own
// is zero-filled, and its slug is one. CPython makes no such instance (its
// object.__new__ reaches refuse_allocation below), but PyPy's object.__new__
// allocates instances without asking the type; there every read of one is
// refused, so that it never passes for an icon.
bool made_by_module(PyObject* self) { return record_of(self).slug.data() != nullptr; }

PyError not_made_by_module() {
    return PyError::make(PyExc_TypeError,
                         "this Icon object was not made by glyphora_free_pack and holds no icon; "
                         "icons come from the module's constants and get_icon()");
}

enum class Field : std::uintptr_t { svg, slug, last_modified, family, width, height, label };

// The catalogue's text is ASCII throughout (the generator rejects any other
// byte in the icon data), so every str constructor makes the same str; each
// host gets its fastest (bench/floor.cpp times them side by side). 64-bit
// CPython's UTF-8 decoder copies ASCII a machine word at a time, where its
// one-byte constructor first scans the text for its widest character and
// then copies it: reading an svg takes some 0.75 of the time. On 32-bit
// CPython the words are half as wide and the one-byte constructor is the
// faster; on PyPy it is the faster on both machines.
// A new str of the text, or null with the host's error pending.
PyObject* text_value(std::string_view text) {
    const auto length = static_cast<Py_ssize_t>(text.size());
#if !defined(PYPY_VERSION) && SIZEOF_VOID_P == 8
    // The decoder takes its word-at-a-time path only from an aligned start,
    // and the pools' texts start anywhere: a short text (a slug, a label, a
    // family) is first copied to an aligned buffer, a few word moves, where
    // the decoder's other path scans it byte by byte and then copies it.
    constexpr std::size_t short_text = 64;
    const std::size_t size = text.size();
    if (size <= short_text) {
        alignas(8) char aligned[short_text];
        const char* from = text.data();
        if (size >= 8) {
            for (std::size_t at = 0; at + 8 < size; at += 8) std::memcpy(aligned + at, from + at, 8);
            std::memcpy(aligned + size - 8, from + size - 8, 8);
        } else if (size >= 4) {
            std::memcpy(aligned, from, 4);
            std::memcpy(aligned + size - 4, from + size - 4, 4);
        } else {
            for (std::size_t at = 0; at < size; ++at) aligned[at] = from[at];
        }
        return capi::host::unicode_from_utf8(aligned, length);
    }
    return capi::host::unicode_from_utf8(text.data(), length);
#else
    return capi::host::unicode_from_latin1(text.data(), length);
#endif
}

// The field's value as a new reference, or null with the host's error
// pending.
PyObject* field_value(const Icon& record, Field field) {
    switch (field) {
    case Field::svg: return text_value(record.svg);
    case Field::slug: return text_value(record.slug);
    case Field::family: return text_value(record.family);
    case Field::label: return text_value(record.label);
    case Field::width: return capi::host::long_from_long(record.width);
    case Field::height: return capi::host::long_from_long(record.height);
    case Field::last_modified: return capi::host::long_from_unsigned_long(record.last_modified);
    }
    return nullptr;
}

// A closure that names one of the fields above (label is the last).
constexpr bool is_field(Field field) { return field <= Field::label; }

// The host's descriptor has checked that `self` is an Icon. A read that
// succeeds returns straight away; only a failure goes through the boundary,
// where it becomes the exception that Python sees.
PyObject* get_field(PyObject* self, void* closure) {
    const auto field = static_cast<Field>(reinterpret_cast<std::uintptr_t>(closure));
    if (made_by_module(self) && is_field(field)) {
        if (PyObject* value = field_value(record_of(self), field)) return value;
        return capi::boundary([]() -> Result<Ref> { capi::host_call_failed(); });
    }
    return capi::boundary([&]() -> Result<Ref> {
        if (!made_by_module(self)) return not_made_by_module();
        capi::raise_internal_error("unknown Icon attribute");
    });
}

constexpr void* field_closure(Field field) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(field));
}

constexpr const AttributeDoc& doc_of(Field field) { return attribute_docs[static_cast<std::size_t>(field)]; }
constexpr PyGetSetDef attribute(Field field) {
    return {doc_of(field).name, get_field, nullptr, doc_of(field).doc, field_closure(field)};
}

capi::RaceCell<PyObject*> type_cell;

PyTypeObject* stored_type() { return reinterpret_cast<PyTypeObject*>(type_cell.get()); }

bool is_icon(PyObject* object) {
    PyTypeObject* type = stored_type();
    return type != nullptr && (Py_TYPE(object) == type || PyType_IsSubtype(Py_TYPE(object), type));
}

PyObject* icon_repr(PyObject* self) {
    return capi::boundary([&]() -> Result<Ref> {
        if (!is_icon(self)) return capi::conversion_error(self, "Icon");
        if (!made_by_module(self)) return not_made_by_module();
        std::string text(repr_prefix);
        text += record_of(self).slug;
        text += repr_suffix;
        return capi::make_str(text);
    });
}

// A name attribute of a type, or "<unknown>" when it cannot be read as text
// for an ordinary reason; an interrupt, an exit or MemoryError raised while
// it is read is returned as it is (capi::pending_error_is_ordinary).
Result<std::string> type_attribute_text(PyTypeObject* type, capi::InternedName& name) {
    Ref value = Ref::steal(capi::host::object_get_attr(reinterpret_cast<PyObject*>(type), name.get()));
    if (value && PyUnicode_Check(value.get())) {
        Ref text = Ref::steal(capi::host::object_str(value.get()));
        if (text && PyUnicode_Check(text.get())) {
            auto read = capi::utf8_of(text.get());
            if (read) return std::string(read.value().bytes);
            read.take_error().restore();
        }
    }
    if (!capi::pending_error_is_ordinary()) return PyError::fetch();
    PyErr_Clear();
    return std::string(unknown_name);
}

PyError construction_refused(PyTypeObject* type) {
    auto module = type_attribute_text(type, capi::name_module);
    if (!module) return module.take_error();
    auto qualname = type_attribute_text(type, capi::name_qualname);
    if (!qualname) return qualname.take_error();
    return PyError::make(PyExc_TypeError,
                         std::string(cannot_create) + module.value() + "." + qualname.value() +
                             std::string(instances));
}

// The type's C-level name, as CPython's own messages give it.
Result<std::string> c_type_name(PyTypeObject* type) {
#if defined(Py_LIMITED_API)
    // The Limited API hides tp_name. A static type's is its __module__ and
    // __name__ joined (the module left out for builtins); a heap type's is
    // its __name__, except for a type made from a PyType_Spec (as Icon is),
    // whose is the full name its PyType_Spec gives.
    if (type == stored_type()) return std::string(icon_type_name);
    auto name = type_attribute_text(type, capi::name_name);
    if (!name || (PyType_GetFlags(type) & Py_TPFLAGS_HEAPTYPE)) return name;
    auto module = type_attribute_text(type, capi::name_module);
    if (!module) return module.take_error();
    if (module.value() == "builtins") return name;
    return module.value() + "." + name.value();
#else
    return std::string(type->tp_name);
#endif
}

// What is wrong with the argument of Icon.__new__(argument), if anything.
// CPython's wrapper of tp_new checks it before the slot runs; PyPy's passes
// any object on, so the slot makes the same checks, with CPython's messages.
std::optional<PyError> new_argument_error(PyObject* argument) {
    std::string prefix = icon_type_name;
    prefix += ".__new__(";
    if (!PyType_Check(argument)) {
        auto name = c_type_name(Py_TYPE(argument));
        if (!name) return name.take_error();
        return PyError::make(PyExc_TypeError, prefix + "X): X is not a type object (" + name.value() + ")");
    }
    auto* type = reinterpret_cast<PyTypeObject*>(argument);
    if (!PyType_IsSubtype(type, stored_type())) {
        auto name = c_type_name(type);
        if (!name) return name.take_error();
        return PyError::make(PyExc_TypeError, prefix + name.value() + "): " + name.value() +
                                                  " is not a subtype of " + icon_type_name);
    }
    return std::nullopt;
}

PyObject* icon_new(PyTypeObject* subtype, PyObject*, PyObject*) {
    return capi::boundary([&]() -> Result<Ref> {
        if (auto error = new_argument_error(reinterpret_cast<PyObject*>(subtype))) return std::move(*error);
        return construction_refused(subtype);
    });
}

// The type's allocation slot. The module never uses it (new_icon_object
// takes the host's generic allocator): it is what object.__new__ reaches on
// CPython when Python code has replaced or deleted Icon.__new__, and it
// makes nothing, so no instance exists that the module did not make.
PyObject* refuse_allocation(PyTypeObject* type, Py_ssize_t) {
    return capi::boundary([&]() -> Result<Ref> { return construction_refused(type); });
}

#if defined(Py_LIMITED_API)
// The Limited API reads a type's slot through a call, which would cost each
// deallocation a third of the rest of its work. The Icon type's own free
// function is read once and kept; any other type's (none on CPython, where
// Icon takes no subclasses) is read each time.
std::atomic<freefunc> icon_free{nullptr};

freefunc free_function(PyTypeObject* type) {
    if (type != stored_type()) return reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
    freefunc free = icon_free.load(std::memory_order_relaxed);
    if (free == nullptr) {
        free = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
        icon_free.store(free, std::memory_order_relaxed);
    }
    return free;
}
#else
freefunc free_function(PyTypeObject* type) { return type->tp_free; }
#endif

void icon_dealloc(PyObject* self) {
    capi::boundary_void([&] {
        PyTypeObject* type = Py_TYPE(self);
        free_function(type)(self);
        // The host's allocation of a heap-type instance took a reference to the
        // type (CPython and PyPy both do); without giving it back here, every
        // instance made would leave the type's count one higher. Where the
        // type is no heap type (see icon_type), it took none.
        // (PyType_HasFeature reads the flags in place where the API lets it.)
        if (PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE)) Py_DECREF(type);
    });
}

#if defined(PYPY_VERSION)
// PyPy only. PyPy gives every instance of a C type a store of attributes of
// its own, whatever the type's dictionary offset, and lets any class name a
// C type as its base, whatever the type's flags. The three things below keep
// there what CPython keeps by itself; they are left out on CPython, where
// each would show (Icon.__dict__ would list them).
//
// In place of PyPy's __dict__ attribute, one that has no dictionary to give:
// reading it raises the AttributeError that CPython raises for the missing
// attribute, and vars() its TypeError.
PyObject* no_instance_dictionary(PyObject*, void*) {
    return capi::boundary([&]() -> Result<Ref> {
        return PyError::make(PyExc_AttributeError,
                             std::string("'") + icon_type_name + "' object has no attribute '__dict__'");
    });
}

Result<Ref> generic_set(PyObject* self, PyObject* name, PyObject* value) {
    if (PyObject_GenericSetAttr(self, name, value) < 0) return PyError::fetch();
    return Ref::borrow(Py_None);
}

PyError attribute_refused(const char* format, PyObject* name) {
    PyObject* message = capi::host::unicode_from_format(format, icon_type_name, name);
    if (message == nullptr) return PyError::fetch();
    return PyError::make(PyExc_AttributeError, Ref::steal(message));
}

extern PyGetSetDef attributes[];

// Whether `name` is one of the class's own attributes. Asked of the names in
// the table, not of the type: PyPy crashes when native code looks one of its
// C-level attribute descriptors up (_PyType_Lookup).
bool is_own_attribute(PyObject* name) {
    for (const PyGetSetDef* entry = attributes; entry->name != nullptr; ++entry) {
        if (PyUnicode_CompareWithASCIIString(name, entry->name) == 0) return true;
    }
    return false;
}

// Setting or deleting an attribute. __class__ is refused outright; the
// class's own attributes and the other data descriptors it inherits keep the
// host's handling and refusal; any other name is refused as CPython refuses
// it for a type without instance dictionaries. A name that is no str gets the host's TypeError.
Result<Ref> set_attribute(PyObject* self, PyObject* name, PyObject* value) {
    if (PyUnicode_Check(name)) {
        // PyPy would move the icon to any class of the same layout, such as
        // a subclass that a class statement made (see refuse_subclass); the
        // refusal is the one PyPy gives for a class of another layout.
        if (PyUnicode_CompareWithASCIIString(name, "__class__") == 0) {
            return PyError::make(PyExc_TypeError,
                                 class_assignment_refused);
        }
        if (is_own_attribute(name)) {
            // The host's "not writable", except for __dict__, which on
            // CPython the class does not have at all.
            if (PyUnicode_CompareWithASCIIString(name, "__dict__") != 0) return generic_set(self, name, value);
            return attribute_refused(no_attribute_format, name);
        }
        // __weakref__ is PyPy's own, like its __dict__; CPython's class has none.
        PyObject* descriptor = PyUnicode_CompareWithASCIIString(name, "__weakref__") == 0
                                   ? nullptr
                                   : _PyType_Lookup(Py_TYPE(self), name);  // borrowed
        if (descriptor == nullptr) return attribute_refused(no_attribute_format, name);
        if (Py_TYPE(descriptor)->tp_descr_set == nullptr) {
            return attribute_refused(read_only_format, name);
        }
    }
    return generic_set(self, name, value);
}

int refuse_new_attributes(PyObject* self, PyObject* name, PyObject* value) {
    Ref outcome = Ref::steal(capi::boundary([&] { return set_attribute(self, name, value); }));
    return outcome ? 0 : -1;
}

// Called by the host for every class that names Icon as a base, once the
// class is made; the TypeError makes the class statement fail.
PyObject* refuse_subclass(PyObject*, PyObject*, PyObject*) {
    return capi::boundary([&]() -> Result<Ref> {
        return PyError::make(PyExc_TypeError,
                             std::string(base_refused_prefix) + icon_type_name + std::string(base_refused_suffix));
    });
}

PyMethodDef pypy_methods[] = {
    {"__init_subclass__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(refuse_subclass)),
     METH_VARARGS | METH_KEYWORDS | METH_CLASS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};
#endif

// Read-only attributes, named and documented from icon/attribute_docs.hpp in
// field order; the table lives as long as the type.
PyGetSetDef attributes[] = {
    attribute(Field::svg),    attribute(Field::slug),   attribute(Field::last_modified),
    attribute(Field::family), attribute(Field::width),  attribute(Field::height),
    attribute(Field::label),
#if defined(PYPY_VERSION)
    {"__dict__", no_instance_dictionary, nullptr, nullptr, nullptr},  // PyPy only, see above
#endif
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot slots[] = {
    {Py_tp_doc, const_cast<char*>(icon_class_doc)},
    {Py_tp_repr, reinterpret_cast<void*>(icon_repr)},
    {Py_tp_getset, attributes},
    {Py_tp_base, &PyBaseObject_Type},
    {Py_tp_new, reinterpret_cast<void*>(icon_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(icon_dealloc)},
    {Py_tp_alloc, reinterpret_cast<void*>(refuse_allocation)},
#if defined(PYPY_VERSION)
    {Py_tp_setattro, reinterpret_cast<void*>(refuse_new_attributes)},  // PyPy only, see above
    {Py_tp_methods, pypy_methods},
#endif
    {0, nullptr},
};

// Not a base type and not collected. Python code may change no attribute of
// the class, as it may change none of the host's own types: one assignment
// would change what every icon of every importer reads. CPython 3.10 and
// later say so with a flag; CPython 3.9 and PyPy have none, and refuse such
// changes only for a type they do not count as a heap type (make_type).
#if defined(Py_TPFLAGS_IMMUTABLETYPE) && !defined(PYPY_VERSION)
constexpr unsigned int immutable_flag = Py_TPFLAGS_IMMUTABLETYPE;
#else
constexpr unsigned int immutable_flag = 0;
#endif

PyType_Spec spec = {
    .name = icon_type_name,
    .basicsize = static_cast<int>(sizeof(IconObject)),
    .itemsize = 0,
    .flags = immutable_flag,
    .slots = slots,
};

#if defined(PYPY_VERSION)
// PyPy counts every type made from a PyType_Spec as a heap type, and lets
// Python code set any attribute of one. A type that the module defines in
// static storage is none: PyPy refuses to set its attributes (it still lets
// them be deleted, and lets a class statement name it as a base, host
// limits that no flag changes). It is filled from the slot table above, so
// that both forms of the type are one definition.
// Only the object header is written here (a count of one, the type's type
// set by PyType_Ready); every other field starts as zero and make_type fills
// it, which the warning about fields missing from the initializer would name
// one by one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
PyTypeObject static_icon_type = {PyVarObject_HEAD_INIT(nullptr, 0)};
#pragma GCC diagnostic pop

PyObject* make_type() {
    PyTypeObject& type = static_icon_type;
    type.tp_name = spec.name;
    type.tp_basicsize = spec.basicsize;
    type.tp_flags = Py_TPFLAGS_DEFAULT;
    for (const PyType_Slot* slot = slots; slot->slot != 0; ++slot) {
        switch (slot->slot) {
        case Py_tp_doc: type.tp_doc = static_cast<const char*>(slot->pfunc); break;
        case Py_tp_repr: type.tp_repr = reinterpret_cast<reprfunc>(slot->pfunc); break;
        case Py_tp_getset: type.tp_getset = static_cast<PyGetSetDef*>(slot->pfunc); break;
        case Py_tp_base: type.tp_base = static_cast<PyTypeObject*>(slot->pfunc); break;
        case Py_tp_new: type.tp_new = reinterpret_cast<newfunc>(slot->pfunc); break;
        case Py_tp_dealloc: type.tp_dealloc = reinterpret_cast<destructor>(slot->pfunc); break;
        case Py_tp_alloc: type.tp_alloc = reinterpret_cast<allocfunc>(slot->pfunc); break;
        case Py_tp_setattro: type.tp_setattro = reinterpret_cast<setattrofunc>(slot->pfunc); break;
        case Py_tp_methods: type.tp_methods = static_cast<PyMethodDef*>(slot->pfunc); break;
        default: capi::raise_internal_error("the static Icon type has no field for a slot of its table");
        }
    }
    if (capi::host::type_ready(&type) < 0) return nullptr;
    Py_INCREF(&type);
    return reinterpret_cast<PyObject*>(&type);
}
#else
PyObject* make_type() { return capi::host::type_from_spec(&spec); }
#endif

// CPython 3.9 has no immutable flag and refuses changes to a type that is no
// heap type; so the type it made from the PyType_Spec stops being one. The
// collector must then no longer see it (it visits only heap types and stops
// the process when asked to visit another), and nothing else depends on the
// flag but the reference that instances hold, which icon_dealloc follows.
// The type is never released, as the host's own types are not.
void make_immutable(PyObject* type) {
#if !defined(PYPY_VERSION) && !defined(Py_TPFLAGS_IMMUTABLETYPE)
    PyObject_GC_UnTrack(type);
    reinterpret_cast<PyTypeObject*>(type)->tp_flags &= ~Py_TPFLAGS_HEAPTYPE;
#else
    static_cast<void>(type);
#endif
}

}  // namespace

capi::Result<PyObject*> icon_type() {
    if (PyObject* stored = type_cell.get()) return stored;
    PyObject* created = make_type();
    if (created == nullptr) {
        PyError cause = PyError::fetch();
        PyError error = PyError::make(PyExc_RuntimeError, "An error occurred while initializing class Icon");
        PyException_SetCause(error.value(), Ref::borrow(cause.value()).release());
        return error;
    }
    PyObject* stored = type_cell.set_or_get(created);
    if (stored != created) {
        Py_DECREF(created);
    } else {
        make_immutable(created);
    }
    return stored;
}

namespace {

// A new instance of the Icon type holding the record of `entry`, or null
// with the host's error pending.
PyObject* allocate_icon(PyTypeObject* type, const PackedIcon& entry) noexcept {
    PyObject* object = capi::host::generic_alloc(type);
    if (object != nullptr) reinterpret_cast<IconObject*>(object)->record = unpack(entry);
    return object;
}

}  // namespace

capi::Result<Ref> new_icon_object(const PackedIcon& entry) {
    auto type = icon_type();
    if (!type) {
        type.take_error().restore();
        PyErr_WriteUnraisable(nullptr);
        capi::raise_internal_error("failed to create type object for `Icon`");
    }
    PyObject* object = allocate_icon(reinterpret_cast<PyTypeObject*>(type.value()), entry);
    if (object == nullptr) return PyError::fetch();
    return Ref::steal(object);
}

namespace {

// new_icon_for_host's other ways, apart from its usual one so that the
// usual one keeps no frame for them.
[[gnu::noinline, gnu::cold]] PyObject* allocation_failed() noexcept {
    return capi::boundary([]() -> Result<Ref> { return PyError::fetch(); });
}
[[gnu::noinline, gnu::cold]] PyObject* new_icon_of_new_type(const PackedIcon& entry) noexcept {
    return capi::boundary([&]() -> Result<Ref> { return new_icon_object(entry); });
}

}  // namespace

PyObject* new_icon_for_host(const PackedIcon& entry) noexcept {
    PyTypeObject* type = stored_type();
    if (type == nullptr) return new_icon_of_new_type(entry);
    PyObject* object = allocate_icon(type, entry);
    if (object == nullptr) return allocation_failed();
    return object;
}

}  // namespace glyphora::icon

"""Late-bound automation client for scripts.

    import quenlith
    server = quenlith.Dispatch("Quenlith.QLServer")
    server.AddFrames = 1                      # properties by name, any case
    result = server.ConvertPrintedJobToHTML(job, 0, 0)
    error, pages, name = server.ExtractPrintedJobInfo(0, "", job)

Methods return their [retval] value followed by their [out] and [in, out]
values (a tuple when there are several, None when there are none). A
failing member raises ComError with its HRESULT and description. Events go
to the methods of a Python object named after them:

    class Events:
        def ConversionJobProgress(self, document, folder, page, pages): ...
    connection = server.connect(Events())
    ...
    connection.close()

The object is created in its registered local server, which is started
when none runs. Calls and events run on the calling thread: a handler may
call the object again while the call that fired the event waits.

A call that the server refuses because it is busy with another call
(0x80010001: another client's print run, say) is made again, at intervals
growing to a second, until the server takes it or busy_timeout seconds
have passed (an argument of Dispatch, 600 by default; 0 makes no second
attempt). A call from an event handler fails at once: the call that waits
for the handler may be what keeps the server busy.
"""

import ctypes
import os
import shlex
import sys
import threading
import time
import traceback

__all__ = ["Dispatch", "ComError", "host_path", "windows_path"]

_VT_EMPTY, _VT_I2, _VT_I4, _VT_R8, _VT_BSTR, _VT_DISPATCH, _VT_ERROR, _VT_BOOL = (
    0, 2, 3, 5, 8, 9, 10, 11)
_METHOD, _PROPERTYGET, _PROPERTYPUT = 1, 2, 4
_DISP_E_EXCEPTION = 0x80020009
_DISP_E_BADPARAMCOUNT = 0x8002000E
_DISP_E_UNKNOWNNAME = 0x80020006
_RPC_E_CALL_REJECTED = 0x80010001
# The calls of each thread that are waiting for their answers.
_waiting = threading.local()


class ComError(Exception):
    """A failed call: hresult (unsigned 32-bit) and description."""

    def __init__(self, hresult, description=""):
        self.hresult = hresult & 0xFFFFFFFF
        self.description = description
        super().__init__("0x%08X %s" % (self.hresult, description))


class _Value(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int32), ("byref", ctypes.c_int32), ("i", ctypes.c_int64),
                ("r", ctypes.c_double), ("s", ctypes.c_void_p), ("obj", ctypes.c_void_p)]


_EventFn = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32,
                            ctypes.POINTER(_Value))
_library = None


def _lib():
    global _library
    if _library is not None:
        return _library
    path = os.environ.get("QL_SCRIPT_LIBRARY") or os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "libqlscript.so")
    if not os.path.exists(path):
        raise ComError(0x80004005, "%s: the script client library is missing "
                       "(build the project, or set QL_SCRIPT_LIBRARY)" % path)
    lib = ctypes.CDLL(path)
    p, i32, u32 = ctypes.c_void_p, ctypes.c_int32, ctypes.c_uint32
    err = ctypes.POINTER(ctypes.c_void_p)
    lib.qls_create.argtypes = [ctypes.c_char_p, ctypes.POINTER(p), err]
    lib.qls_create.restype = i32
    lib.qls_typelib.argtypes = [ctypes.c_char_p]
    lib.qls_typelib.restype = p
    for name in ("qls_host_path", "qls_windows_path"):
        getattr(lib, name).argtypes = [ctypes.c_char_p, err]
        getattr(lib, name).restype = p
    lib.qls_dispid.argtypes = [p, ctypes.c_char_p, ctypes.POINTER(i32), err]
    lib.qls_dispid.restype = i32
    lib.qls_invoke.argtypes = [p, i32, i32, i32, ctypes.POINTER(_Value), ctypes.POINTER(_Value),
                               ctypes.POINTER(i32), err]
    lib.qls_invoke.restype = i32
    lib.qls_advise.argtypes = [p, ctypes.c_char_p, _EventFn, p, ctypes.POINTER(p),
                               ctypes.POINTER(u32), err]
    lib.qls_advise.restype = i32
    lib.qls_unadvise.argtypes = [p, u32]
    lib.qls_unadvise.restype = i32
    for name in ("qls_free", "qls_release", "qls_addref"):
        getattr(lib, name).argtypes = [p]
        getattr(lib, name).restype = None
    lib.qls_clear.argtypes = [ctypes.POINTER(_Value)]
    lib.qls_clear.restype = None
    _library = lib
    return lib


def _take_text(pointer):
    if not pointer:
        return ""
    text = ctypes.string_at(pointer).decode("utf-8", "replace")
    _lib().qls_free(pointer)
    return text


def _check(hr, error, scode=0):
    text = _take_text(error.value)
    if hr < 0:
        raise ComError(scode if scode else hr, text)


# Type library text: the members of each interface and the class's events.

class _Member:
    def __init__(self, name, dispid, kind, params):
        self.name, self.dispid, self.kind, self.params = name, dispid, kind, params


class _TypeLib:
    def __init__(self, text):
        self.interfaces = {}
        self.iids = {}
        self.default = self.source = None
        current = None
        for line in text.splitlines():
            words = shlex.split(line)
            if not words:
                continue
            if words[0] in ("interface", "dispinterface"):
                current = self.interfaces.setdefault(words[1], {})
                self.iids[words[1]] = words[2]
            elif words[0] == "member" and current is not None:
                params = [tuple(p.split(":")) for p in words[6:]]
                current.setdefault(words[2].lower(), []).append(
                    _Member(words[2], int(words[3]), words[4], params))
            elif words[0] == "coclass":
                for w in words:
                    if w.startswith("default="):
                        self.default = w[8:]
                    elif w.startswith("source="):
                        self.source = w[7:]

    def members(self, name):
        return self.interfaces.get(self.default, {}).get(name.lower(), [])

    def event_names(self):
        return {m[0].dispid: m[0].name for m in self.interfaces.get(self.source, {}).values()}


def _load_typelib(prog_id):
    path = _take_text(_lib().qls_typelib(prog_id.encode("utf-8")))
    if not path or not os.path.exists(path):
        return _TypeLib("")
    with open(path, encoding="utf-8", errors="replace") as f:
        return _TypeLib(f.read())


def _to_value(python, value, byref=False):
    value.byref = 1 if byref else 0
    if python is None:
        value.type = _VT_EMPTY
    elif isinstance(python, bool):
        value.type, value.i = _VT_BOOL, int(python)
    elif isinstance(python, int):
        if not -2**31 <= python < 2**31:
            raise OverflowError("%d does not fit a 32-bit integer" % python)
        value.type, value.i = _VT_I4, python
    elif isinstance(python, float):
        value.type, value.r = _VT_R8, python
    elif isinstance(python, str):
        value.type = _VT_BSTR
        buffer = ctypes.create_string_buffer(python.encode("utf-8"))
        value.s = ctypes.cast(buffer, ctypes.c_void_p)
        return buffer  # kept alive by the caller for the call
    elif isinstance(python, DispatchObject):
        value.type, value.obj = _VT_DISPATCH, python._object
    else:
        raise TypeError("cannot pass %r" % (python,))
    return None


def _from_value(value):
    if value.type in (_VT_I2, _VT_I4, _VT_ERROR):
        return int(value.i)
    if value.type == _VT_BOOL:
        return bool(value.i)
    if value.type == _VT_R8:
        return float(value.r)
    if value.type == _VT_BSTR:
        return ctypes.string_at(value.s).decode("utf-8", "replace") if value.s else ""
    if value.type == _VT_DISPATCH and value.obj:
        _lib().qls_addref(value.obj)
        return DispatchObject(value.obj, _TypeLib(""))
    return None


class _Connection:
    """An event connection; close() ends it."""

    def __init__(self, owner, handler):
        names = owner._typelib.event_names()
        iid = owner._typelib.iids.get(owner._typelib.source)
        if not iid:
            raise ComError(0x80040200, "the class has no events in its type library")

        def forward(_context, dispid, argc, args):
            method = getattr(handler, names.get(dispid, ""), None)
            if method is None:
                return 0
            try:
                method(*[_from_value(args[i]) for i in range(argc)])
                return 0
            except BaseException:
                traceback.print_exc()
                return -(0x100000000 - _DISP_E_EXCEPTION)

        self._callback = _EventFn(forward)
        self._point = ctypes.c_void_p()
        self._cookie = ctypes.c_uint32()
        error = ctypes.c_void_p()
        hr = _lib().qls_advise(owner._object, iid.encode(), self._callback, None,
                               ctypes.byref(self._point), ctypes.byref(self._cookie),
                               ctypes.byref(error))
        _check(hr, error)

    def close(self):
        if self._point:
            _lib().qls_unadvise(self._point, self._cookie.value)
            self._point = ctypes.c_void_p()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class DispatchObject:
    """An automation object; its members by name."""

    def __init__(self, pointer, typelib, busy_timeout=600.0):
        object.__setattr__(self, "_object", pointer)
        object.__setattr__(self, "_typelib", typelib)
        object.__setattr__(self, "_ids", {})
        object.__setattr__(self, "_busy_timeout", busy_timeout)

    def __del__(self):
        pointer = self.__dict__.get("_object")
        if pointer and _library is not None:
            _library.qls_release(pointer)
            object.__setattr__(self, "_object", None)

    def close(self):
        """Releases the object now."""
        self.__del__()

    def connect(self, handler):
        """Sends the object's events to the handler's methods of their names."""
        return _Connection(self, handler)

    def _dispid(self, name):
        key = name.lower()
        if key not in self._ids:
            dispid, error = ctypes.c_int32(), ctypes.c_void_p()
            hr = _lib().qls_dispid(self._object, name.encode("utf-8"), ctypes.byref(dispid),
                                   ctypes.byref(error))
            if hr < 0:
                text = _take_text(error.value)
                # Only the object's own answer means the name is unknown; a
                # lost connection is the call's error.
                if hr & 0xFFFFFFFF != _DISP_E_UNKNOWNNAME:
                    raise ComError(hr, text)
                raise AttributeError("%s has no member %s" % (type(self).__name__, name))
            self._ids[key] = dispid.value
        return self._ids[key]

    def _invoke(self, dispid, flags, arguments, byref=()):
        nested = getattr(_waiting, "calls", 0)
        deadline = time.monotonic() + (0 if nested else self._busy_timeout)
        delay = 0.05
        _waiting.calls = nested + 1
        try:
            while True:
                try:
                    return self._invoke_once(dispid, flags, arguments, byref)
                except ComError as e:
                    if e.hresult != _RPC_E_CALL_REJECTED or time.monotonic() + delay > deadline:
                        raise
                time.sleep(delay)
                delay = min(delay * 2, 1.0)
        finally:
            _waiting.calls = nested

    def _invoke_once(self, dispid, flags, arguments, byref):
        n = len(arguments)
        values = (_Value * max(n, 1))()
        keep = [_to_value(a, values[i], i in byref) for i, a in enumerate(arguments)]
        result, scode, error = _Value(), ctypes.c_int32(), ctypes.c_void_p()
        hr = _lib().qls_invoke(self._object, dispid, flags, n, values, ctypes.byref(result),
                               ctypes.byref(scode), ctypes.byref(error))
        del keep
        _check(hr, error, scode.value)
        try:
            return _from_value(result), [_from_value(values[i]) for i in sorted(byref)]
        finally:
            # The answers were made by the library.
            _lib().qls_clear(ctypes.byref(result))
            for i in byref:
                _lib().qls_clear(ctypes.byref(values[i]))

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)
        members = self._typelib.members(name)
        kinds = {m.kind for m in members}
        dispid = self._dispid(name)
        if "method" in kinds:
            return _Method(self, dispid, next(m for m in members if m.kind == "method"))
        if "propget" in kinds:
            return self._invoke(dispid, _PROPERTYGET, [])[0]
        # Without type information: a property, or a method that needs arguments.
        try:
            return self._invoke(dispid, _PROPERTYGET | _METHOD, [])[0]
        except ComError as e:
            if e.hresult != _DISP_E_BADPARAMCOUNT:
                raise
            return _Method(self, dispid, None)

    def __setattr__(self, name, value):
        self._invoke(self._dispid(name), _PROPERTYPUT, [value])


class _Method:
    def __init__(self, owner, dispid, member):
        self._owner, self._dispid, self._member = owner, dispid, member

    def __call__(self, *arguments):
        if self._member is None:
            return self._owner._invoke(self._dispid, _METHOD | _PROPERTYGET,
                                       list(arguments))[0]
        given = [p for p in self._member.params if p[2] != "retval"]
        if len(arguments) != len(given):
            raise TypeError("%s takes %d arguments (%d given)"
                            % (self._member.name, len(given), len(arguments)))
        byref = {i for i, p in enumerate(given) if p[2] in ("out", "inout")}
        args = [None if given[i][2] == "out" else a for i, a in enumerate(arguments)]
        value, outs = self._owner._invoke(self._dispid, _METHOD, args, byref)
        has_retval = any(p[2] == "retval" for p in self._member.params)
        answers = ([value] if has_retval else []) + outs
        if not answers:
            return None
        return answers[0] if len(answers) == 1 else tuple(answers)


def _path(function, text):
    error = ctypes.c_void_p()
    pointer = function(text.encode("utf-8"), ctypes.byref(error))
    if error.value:
        raise ValueError(_take_text(error.value))
    return _take_text(pointer)


def host_path(windows_path):
    """The host path of a path of the emulated machine ("Z:\\tmp\\x" is /tmp/x).

    Raises ValueError for a character that the machine's code page lacks."""
    return _path(_lib().qls_host_path, windows_path)


def windows_path(host_path_text):
    """The machine's path of a host path.

    Raises ValueError for a character that the machine's code page lacks."""
    return _path(_lib().qls_windows_path, host_path_text)


def Dispatch(prog_id, busy_timeout=600.0):
    """A new object of the class of this program identifier; busy_timeout is
    how many seconds a call that the busy server refuses is tried again."""
    pointer, error = ctypes.c_void_p(), ctypes.c_void_p()
    hr = _lib().qls_create(prog_id.encode("utf-8"), ctypes.byref(pointer), ctypes.byref(error))
    _check(hr, error)
    return DispatchObject(pointer.value, _load_typelib(prog_id), busy_timeout)


if __name__ == "__main__":
    sys.exit("quenlith is a module: import quenlith")

# What clang knows of every declaration with a linkage name, from its JSON AST dump
# (`-Xclang -ast-dump=json`, cut to the "kind", "name", "mangledName", "storageClass"
# and "inner" lines), one line each:
#   MANGLED KIND static|-     a function or variable (the i386 underscore dropped)
#   NAME namespace -          a namespace
# A key belongs to the node whose "kind" stands at the same indentation; a node's
# own keys come before its "inner" children.

function flush() {
    if (pending != "")
        print pending, pendingKind, (pendingStatic ? "static" : "-")
    pending = ""
}

{
    match($0, /^ */)
    indent = RLENGTH
    value = $0
    sub(/^ *"[a-zA-Z]*": "?/, "", value)
    sub(/".*/, "", value)
}
/^ *"kind": / {
    flush()
    kind[indent] = value
    next
}
/^ *"name": / {
    if (kind[indent] == "NamespaceDecl" && value != "")
        print value, "namespace", "-"
    next
}
/^ *"mangledName": / {
    flush()
    sub(/^_/, "", value)
    pending = value
    pendingKind = kind[indent]
    pendingStatic = 0
    pendingIndent = indent
    next
}
/^ *"storageClass": "static"/ {
    if (indent == pendingIndent)
        pendingStatic = 1
    next
}
/^ *"inner": / {
    if (indent == pendingIndent)
        flush()
    next
}
END { flush() }

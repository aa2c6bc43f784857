# The named exports of a DLL, from `objdump -h DLL` followed by `objdump -p DLL`:
#   NAME code|data|forwarded RVA
# An export is code when its address lies in a section holding code, data otherwise.

FNR == 1 { file++ }

# Sections: "Idx Name Size VMA LMA Off Algn", then a line of flags.
file == 1 && /^ *[0-9]+ [^ ]/ {
    section = $2
    size[section] = hex($3)
    start[section] = hex($4)
    getline
    code[section] = $0 ~ /CODE/
    next
}
file == 1 { next }

/^ImageBase/ { base = hex($2) }
/^Export Address Table -- Ordinal Base/ { table = 1; next }
/^\[Ordinal\/Name Pointer\] Table/ { table = 0; names = 1; next }
table && /Export RVA/ { rva[slot($0)] = $(NF - 2); next }
table && /Forwarder RVA/ { forwarded[slot($0)] = 1; next }
names && /^$/ { names = 0 }
names && /^\t\[/ {
    i = slot($0)
    print $NF, (i in forwarded ? "forwarded" : kind(base + hex(rva[i]))), rva[i]
}

# The index in "[  12] ...".
function slot(line) {
    sub(/^[^[]*\[ */, "", line)
    sub(/\].*/, "", line)
    return line + 0
}

function kind(address,   s) {
    for (s in code)
        if (address >= start[s] && address < start[s] + size[s])
            return code[s] ? "code" : "data"
    return "data"
}

function hex(s,   n, i) {
    s = tolower(s)
    n = 0
    for (i = 1; i <= length(s); i++)
        n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
    return n
}

# The argument words each function removes on return, read from `objdump -d` (the
# third input) as the operand of the first "ret" at or after its entry. The first
# input lists the functions' RVAs, the second holds the image base. Prints
# "RVA WORDS" per function; fails when one removes more than -v window words.

FNR == 1 { file++ }
file == 1 { entry[hex($1)] = $1; next }
file == 2 { base = hex($1); next }

/^ *[0-9a-f]+:\t/ {
    address = $1
    sub(/:.*/, "", address)
    rva = hex(address) - base
    if (rva in entry)
        open[++pending] = entry[rva]
    if (pending && $2 ~ /^ret/) {
        words = 0
        if ($3 ~ /^\$0x/)
            words = hex(substr($3, 4)) / 4
        for (i = 1; i <= pending; i++) {
            print open[i], words
            if (words > window)
                failed = 1
            found++
        }
        pending = 0
    }
}

END {
    if (found != length(entry)) {
        print "read " found " of " length(entry) " functions" > "/dev/stderr"
        exit 1
    }
    exit failed
}

function hex(s,   n, i) {
    s = tolower(s)
    n = 0
    for (i = 1; i <= length(s); i++)
        n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
    return n
}

# The QtCore4.dll of a Qt built by MinGW GCC 4.4, made from the exports of a Qt built
# by a later MinGW GCC (QtCore4g.dll). The two differ in one thing: GCC 4.4 passes a
# member function's `this` on the stack, as the first argument (cdecl), where GCC 4.7
# and later pass it in ECX (thiscall). Free functions, static member functions, member
# functions with variable arguments (cdecl under both) and data are the same.
#
# Input, in this order:
#   the declarations clang found in Qt's headers (clang_decls.awk)
#   "NAME code|data RVA<TAB>DEMANGLED" for each export of QtCore4g.dll
# Output, in the files given by -v: lld-link's export options (exports), the assembly
# of the member wrappers (asm), and one line per export saying how it is passed on
# (table):
#   NAME member|forward code|data
# -v window=N: words of arguments a wrapper passes on.

FNR == 1 { file++ }
file == 1 && $2 == "namespace" { namespace[$1] = 1; next }
file == 1 { declared[$1] = $2; if ($3 == "static") isStatic[$1] = 1; next }

{
    split($0, parts, "\t")
    split(parts[1], f, " ")
    name = f[1]; kind = f[2]; demangled = parts[2]
    how = kind == "data" ? "forward" : (isMember(name, demangled) ? "member" : "forward")
    print name, how, kind > table
    if (how == "forward") {
        print "/EXPORT:" name "=QtCore4g." name (kind == "data" ? ",DATA" : "") > exports
        next
    }
    n++
    print "/EXPORT:" name "=qv_member_" n > exports
    print "    .globl _qv_member_" n > asm
    print "_qv_member_" n ":" > asm
    print "    movl $__imp__" name ", %eax" > asm
    print "    jmp _qv_call_member" > asm
}

# A non-static member function with fixed arguments: what takes `this` in ECX.
function isMember(name, demangled,   qualified, last, previous, count, part) {
    if (name !~ /^_Z/)
        return 0                        # a C function
    if (demangled ~ /\.\.\.\)( const)?$/)
        return 0                        # variable arguments: cdecl, `this` on the stack
    if (name ~ /^_ZT[hvc]/)
        return 1                        # a thunk adjusting `this`
    if (name ~ /^_ZNK/)
        return 1                        # a const member
    if (name in declared)
        return declared[name] != "FunctionDecl" && !(name in isStatic)
    if (name !~ /^_ZN/)
        return 0                        # not nested: a free function or operator
    # Not in the installed headers: the second constructors and destructors that clang
    # does not name, and the classes of Qt's private headers. A function of a known
    # namespace is free; anything else in a class is taken for a member.
    qualified = nameBeforeArguments(demangled)
    count = splitScopes(qualified, part)
    last = part[count]; previous = part[count - 1]
    sub(/<.*/, "", previous)
    if (last == previous || last == "~" previous)
        return 1
    return !((previous in namespace) && count == 2)
}

# "A::B<C::D>::f" of "A::B<C::D>::f(int) const".
function nameBeforeArguments(s,   i, c, depth) {
    depth = 0
    for (i = 1; i <= length(s); i++) {
        c = substr(s, i, 1)
        if (c == "<") depth++
        else if (c == ">") depth--
        else if (c == "(" && depth == 0) return substr(s, 1, i - 1)
    }
    return s
}

# The "::"-separated scopes of a qualified name, template arguments kept whole.
function splitScopes(s, part,   i, c, depth, count, from) {
    depth = 0; count = 0; from = 1
    for (i = 1; i <= length(s); i++) {
        c = substr(s, i, 1)
        if (c == "<") depth++
        else if (c == ">") depth--
        else if (c == ":" && depth == 0 && substr(s, i + 1, 1) == ":") {
            part[++count] = substr(s, from, i - from)
            from = i + 2
            i++
        }
    }
    part[++count] = substr(s, from)
    return count
}

END {
    # A cdecl caller leaves `this` and the arguments on the stack and takes them off
    # itself; the thiscall function takes `this` in ECX and removes its arguments on
    # return. So the wrapper cannot jump on: it copies a window of argument words
    # below its own frame, calls the function with `this` in ECX and puts the stack
    # back from its frame pointer, whatever the function removed. EAX, EDX and ST(0)
    # carry the result through untouched.
    print "    .text" > asm
    print "_qv_call_member:" > asm
    print "    pushl %ebp" > asm
    print "    movl %esp, %ebp" > asm
    print "    subl $" 4 * window ", %esp" > asm
    print "    movl $" window ", %ecx" > asm
    print "1:  movl 8(%ebp,%ecx,4), %edx" > asm      # argument word ecx-1, above `this`
    print "    movl %edx, -4(%esp,%ecx,4)" > asm
    print "    decl %ecx" > asm
    print "    jnz 1b" > asm
    print "    movl 8(%ebp), %ecx" > asm             # `this`, the first stack argument
    print "    call *(%eax)" > asm
    print "    movl %ebp, %esp" > asm
    print "    popl %ebp" > asm
    print "    ret" > asm
    # The C runtime a MinGW Qt imports, as QtCore4.dll's import table shows it.
    print "    .section .rdata,\"dr\"" > asm
    print "    .globl _qv_runtime_imports" > asm
    print "_qv_runtime_imports:" > asm
    print "    .long __imp__free, __imp__malloc" > asm
}

// The seven background axioms the driver pushes with --pointers, as
// expected on the wire (the first two are pushed always).
#ifndef ZORVA_TESTS_POINTER_AXIOMS_H
#define ZORVA_TESTS_POINTER_AXIOMS_H

inline const char* const kPointerAxioms[] = {
    "(BG_PUSH (FORALL (x) (EQ x (deref (address x)))))",
    "(BG_PUSH (FORALL (x) (EQ x (address (deref x)))))",
    "(BG_PUSH (FORALL (x) (IMPLIES (NEQ (proc_1 (val simplify_valid_ptr) x) 0) (NEQ x 0))))",
    "(BG_PUSH (FORALL (x y) (IMPLIES (AND (NEQ (proc_1 (val simplify_valid_ptr) (val x)) 0) (NEQ "
    "(val (extract (deref (val x)) y)) 0)) (NEQ (proc_1 (val simplify_valid_ptr) (val (extract "
    "(deref (val x)) y))) 0))))",
    "(BG_PUSH (FORALL (x y) (IMPLIES (EQ (proc_1 (val simplify_valid_ptr) (val x)) 0) (EQ (val "
    "(extract (deref (val x)) y)) 0))))",
    "(BG_PUSH (FORALL (x y) (IMPLIES (NEQ x y) (NEQ (address x) (address y)))))",
    "(BG_PUSH (FORALL (a b c d) (IMPLIES (OR (NEQ a b) (NEQ c d)) (NEQ (extract  a c) (extract b "
    "d)))))",
};

#endif

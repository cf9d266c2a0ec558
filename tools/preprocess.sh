#!/bin/sh
# Preprocesses a C file for zorva with gcc and glibc. glibc's header-only
# floating types and the builtins the grammar does not read are mapped to
# forms it reads. Other gcc options may come before the file:
#   tools/preprocess.sh [gcc options] file.c > file.pp
exec gcc -E -D_Float32=float -D_Float64=double -D_Float32x=double \
  -D_Float64x=double -D_Float128=double -D_Float128x=double -D__restrict__= \
  '-D__builtin_va_arg(v,l)=(*(l*)(v))' \
  '-D__builtin_offsetof(t,m)=((__SIZE_TYPE__)&((t*)0)->m)' \
  "$@"

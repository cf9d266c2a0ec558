int b(;

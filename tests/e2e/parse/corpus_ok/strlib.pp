# 1 "strlib.c"
typedef unsigned long size_t;
typedef int (*cmp_fn)(const void *, const void *);
extern void *memcpy(void *__restrict __dest, const void *__restrict __src, size_t __n)
     __attribute__ ((__nothrow__)) __attribute__ ((__nonnull__ (1, 2)));
extern int errno_val;
static const char hexdigits[] = "0123456789" "abcdef";
struct buf { char *data; size_t len, cap; };

size_t str_len(const char *s)
{
	const char *p = s;
	while (*p)
		++p;
	return (size_t) (p - s);
}

int str_cmp(const char *a, const char *b)
{
	for (; *a && *a == *b; a++, b++)
		;
	return (unsigned char) *a - (unsigned char) *b;
}

char *str_chr(const char *s, int c)
{
	do {
		if (*s == (char) c)
			return (char *) s;
	} while (*s++);
	return 0;
}

static void swap_bytes(char *x, char *y, size_t n)
{
	char t;
	size_t i;
	for (i = 0; i < n; ++i) {
		t = x[i]; x[i] = y[i]; y[i] = t;
	}
}

void sort(void *base, size_t n, size_t sz, cmp_fn cmp)
{
	char *b = base;
	size_t i, j;
	for (i = 1; i < n; i++)
		for (j = i; j > 0 && cmp(b + (j - 1) * sz, b + j * sz) > 0; j--)
			swap_bytes(b + (j - 1) * sz, b + j * sz, sz);
}

int buf_append(struct buf *bf, const char *s)
{
	size_t l = str_len(s);
	if (bf->len + l > bf->cap) {
		errno_val = 12;
		return -1;
	}
	memcpy(bf->data + bf->len, s, l);
	bf->len += l;
	bf->data[bf->len] = '\0';
	return (int) l;
}

int to_hex(unsigned v, char out[9])
{
	int i = 8;
	out[i] = 0;
	while (i-- > 0) {
		out[i] = hexdigits[v & 0xF];
		v >>= 4;
	}
	return ({ int r = 8; r; });
}

long parse_long(const char *s, int *ok)
{
	long v = 0L;
	int neg = 0;
	*ok = 0;
	if (*s == '-') { neg = 1; s++; }
	else if (*s == '+') s++;
	for (; *s; s++) {
		if (*s < '0' || *s > '9')
			return 0;
		v = v * 10 + (*s - '0');
	}
	*ok = 1;
	return neg ? -v : v;
}

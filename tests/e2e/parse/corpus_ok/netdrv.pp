# 1 "netdrv.c"
# 1 "<built-in>"
# 1 "/usr/include/linux/types.h" 1 3 4
typedef unsigned int __u32;
typedef unsigned short __u16;
typedef unsigned char __u8;
typedef long long __s64;
typedef __u32 dma_addr_t;
typedef __builtin_va_list __gnuc_va_list;
typedef struct { volatile int counter; } atomic_t;
# 12 "netdrv.c" 2

struct list_head {
	struct list_head *next, *prev;
};

struct net_device;

enum netdev_state {
	NETDEV_DOWN,
	NETDEV_UP = 4,
	NETDEV_RUNNING,
	NETDEV_TX_BUSY = 1 << 3,
};

struct ring_desc {
	__u32 addr;
	__u16 len;
	__u16 flags : 12, owner : 4;
} __attribute__ ((packed, aligned(4)));

struct nd_priv {
	struct net_device *dev;
	struct ring_desc *tx_ring;
	unsigned int tx_head, tx_tail;
	atomic_t refcnt;
	int (*xmit)(struct nd_priv *, const void *, unsigned long);
	struct list_head queue;
	char name[16];
	union {
		__u32 word;
		__u8 bytes[4];
	} u;
};

extern int printk(const char *fmt, ...) __attribute__ ((format (printf, 1, 2)));
extern void *kmalloc(unsigned long size, int flags) __attribute__((__malloc__));
extern void kfree(const void *);
static __inline__ __u32 swab32(__u32 x) __attribute__((always_inline));
static int debug_level __attribute__((unused)) = 2;
extern int nd_open(struct net_device *dev) __asm__("nd_open_v2");

static __inline__ __u32 swab32(__u32 x)
{
	return ((x & 0xff) << 24) | ((x & 0xff00) << 8) |
	       ((x >> 8) & 0xff00) | (x >> 24);
}

static __inline__ void barrier(void)
{
	__asm__ __volatile__("": : :"memory");
}

static int nd_tx_room(const struct nd_priv *p)
{
	unsigned int used = (p->tx_head - p->tx_tail) & 255;
	return 255 - (int) used;
}

int nd_xmit(struct nd_priv *priv, const void *buf, unsigned long len)
{
	struct ring_desc *d;
	int room, i;
	__u8 *src = (__u8 *) buf;

	if (priv == (void *) 0 || buf == 0)
		return -22;
	room = nd_tx_room(priv);
	if (room <= 0) {
		printk("<3>%s: ring full\n", priv->name);
		goto busy;
	}
	d = &priv->tx_ring[priv->tx_head & 255];
	d->addr = (__u32) (unsigned long) src;
	d->len = (__u16) len;
	for (i = 0; i < 4; i++) {
		if (src[i] == 0)
			continue;
		d->flags |= 1 << i;
	}
	barrier();
	priv->tx_head++;
	switch (d->flags & 3) {
	case 0:
		break;
	case 1:
	case 2:
		d->flags = d->flags & ~3;
		/* fall through */
	default:
		priv->u.word = swab32(priv->u.word);
		break;
	}
	return 0;
busy:
	(&priv->refcnt)->counter--;
	return NETDEV_TX_BUSY;
}

static struct nd_priv default_priv = {
	.dev = 0,
	.name = "nd0",
	.xmit = nd_xmit,
	.u = { .word = 0 },
};

int nd_init(struct net_device *dev, int n)
{
	struct nd_priv *p = kmalloc(sizeof(struct nd_priv), 0xd0);
	int err = 0;

	if (!p)
		return -12;
	*p = default_priv;
	p->dev = dev;
	p->tx_ring = kmalloc(n * sizeof *p->tx_ring, 0xd0);
	do {
		err = p->xmit(p, "", 0);
	} while (err != 0 && --n > 0);
	while (n-- > 0) {
		p->tx_ring[n].addr = 0;
	}
	err = err ? : (debug_level > 1 ? printk("init %d\n", n) : 0);
	kfree(p);
	return err;
}

# 1 "blkdev.c"
# 1 "include/blk.h" 1
typedef unsigned long sector_t;
typedef unsigned int u32;
typedef struct spinlock { volatile unsigned int slock; } spinlock_t;
struct request;
typedef void (rq_end_io_fn)(struct request *, int);
enum req_op { REQ_OP_READ, REQ_OP_WRITE, REQ_OP_FLUSH = 2, REQ_OP_DISCARD };
struct request {
	enum req_op op;
	sector_t sector;
	unsigned int nr_sectors;
	void *buffer;
	rq_end_io_fn *end_io;
	struct request *next;
	unsigned int flags;
};
struct blk_ops {
	int (*submit)(struct request *rq);
	void (*complete)(struct request *rq, int err);
	const char *name;
};
struct blk_dev {
	spinlock_t lock;
	volatile u32 *regs;
	struct request *queue_head, **queue_tail;
	const struct blk_ops *ops;
	unsigned long capacity;
	int irq;
	unsigned ready : 1, busy : 1, __pad : 30;
};
extern void *memset(void *, int, unsigned long);
extern int request_irq(int irq, void (*handler)(int, void *), unsigned long flags, const char *name, void *dev);
extern void free_irq(int, void *);
static __inline__ __attribute__((always_inline)) void spin_lock(spinlock_t *l)
{
	while (__sync_lock_test_and_set(&l->slock, 1))
		__asm__ __volatile__("pause" ::: "memory");
}
static __inline__ void spin_unlock(spinlock_t *l) { __sync_lock_release(&l->slock); }
# 2 "blkdev.c" 2

#pragma GCC diagnostic ignored "-Wunused"

static struct blk_dev devices[4];
static int ndev;

static u32 reg_read(struct blk_dev *d, int off)
{
	u32 v = d->regs[off >> 2];
	__asm__ __volatile__("" : : : "memory");
	return v;
}

static void reg_write(struct blk_dev *d, int off, u32 val)
{
	*(volatile u32 *) ((char *) d->regs + off) = val;
}

static void blk_end_request(struct request *rq, int err)
{
	if (rq->end_io)
		rq->end_io(rq, err);
}

static void blk_irq(int irq, void *data)
{
	struct blk_dev *d = data;
	struct request *rq;
	u32 status;

	spin_lock(&d->lock);
	status = reg_read(d, 0x10);
	if (!(status & 1)) {
		spin_unlock(&d->lock);
		return;
	}
	rq = d->queue_head;
	if (rq) {
		d->queue_head = rq->next;
		if (!d->queue_head)
			d->queue_tail = &d->queue_head;
	}
	d->busy = 0;
	spin_unlock(&d->lock);
	if (rq)
		blk_end_request(rq, (status & 2) ? -5 : 0);
}

int blk_submit(struct blk_dev *d, struct request *rq)
{
	int ret = 0;

	if (rq->sector + rq->nr_sectors > d->capacity)
		return -22;
	switch (rq->op) {
	case REQ_OP_READ:
	case REQ_OP_WRITE:
		reg_write(d, 0x00, (u32) rq->sector);
		reg_write(d, 0x04, rq->nr_sectors);
		reg_write(d, 0x08, rq->op == REQ_OP_WRITE);
		break;
	case REQ_OP_FLUSH:
		reg_write(d, 0x0c, 1);
		break;
	default:
		ret = -95;
		goto out;
	}
	spin_lock(&d->lock);
	rq->next = 0;
	*d->queue_tail = rq;
	d->queue_tail = &rq->next;
	d->busy = 1;
	spin_unlock(&d->lock);
out:
	return ret;
}

static int blk_default_submit(struct request *rq)
{
	return blk_submit(&devices[0], rq);
}

static const struct blk_ops default_ops = {
	.submit = blk_default_submit,
	.complete = blk_end_request,
	.name = "blk" "0",
};

int blk_probe(volatile u32 *regs, int irq, unsigned long cap)
{
	struct blk_dev *d;
	int err;

	if (ndev >= (int) (sizeof(devices) / sizeof(devices[0])))
		return -28;
	d = &devices[ndev];
	memset(d, 0, sizeof *d);
	d->regs = regs;
	d->irq = irq;
	d->capacity = cap;
	d->ops = &default_ops;
	d->queue_tail = &d->queue_head;
	err = request_irq(irq, blk_irq, 0, d->ops->name, d);
	if (err)
		goto fail_irq;
	reg_write(d, 0x14, 1);
	if (!(reg_read(d, 0x10) & 0x80)) {
		err = -19;
		goto fail_reset;
	}
	d->ready = 1;
	ndev++;
	return 0;
fail_reset:
	free_irq(irq, d);
fail_irq:
	d->regs = (volatile u32 *) 0;
	return err;
}

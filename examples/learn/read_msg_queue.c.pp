void rmq_open(void); void rmq_read(void);
void main_rmq(void) { rmq_open(); while (1) { rmq_read(); } }

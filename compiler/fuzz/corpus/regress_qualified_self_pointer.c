/* Each struct holds a qualified pointer to its own, still incomplete, type. */
struct P{const struct P*t;};
struct Q{volatile struct Q*t;} q;

int main_tr() {
 do_tr();
}

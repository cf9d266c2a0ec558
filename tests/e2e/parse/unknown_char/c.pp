int a = $b;

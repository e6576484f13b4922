var A;
begin
  A := 1 +;
end.
X := @Y; goto L; X := 'abc
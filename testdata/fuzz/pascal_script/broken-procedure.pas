procedure P;
begin
  X := ;
end;
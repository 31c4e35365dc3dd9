<?xml version="1.0" encoding="UTF-8"?>
<!-- The form of a site's link to its exchange. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:include href="header.xsl"/>
<xsl:include href="menu.xsl"/>
<xsl:output method="html" encoding="ISO-8859-1" indent="no"/>

<xsl:template match="/">
<html>
<head>
<title>Orvo MultiSite</title>
<link rel="stylesheet" href="style.css" type="text/css"/>
<xsl:if test="Orvo/Redirect"><meta http-equiv="refresh" content="0; url={Orvo/Redirect}"/></xsl:if>
</head>
<body>
<xsl:call-template name="header"/>
<div class="main">
<xsl:call-template name="menu"/>
<div class="content">
<h1>Conexão com a central do site <xsl:value-of select="Orvo/Basic/Name"/></h1>
<p class="tabs">
<a href="orvoConfigView.xml?Id={Orvo/Basic/Id}">Site</a>
<a href="orvoConfigBasicEdit.xml?Id={Orvo/Basic/Id}"><img src="img/basicConfig.png" alt=""/> Dados básicos</a>
<a href="orvoConfigComEdit.xml?Id={Orvo/Basic/Id}"><img src="img/connectConfig.png" alt=""/> Conexão com a central</a>
<a href="orvoConfigAppEdit.xml?Id={Orvo/Basic/Id}"><img src="img/appConfig.png" alt=""/> Portas das aplicações</a>
</p>
<xsl:choose>
<xsl:when test="Orvo/Ok = 'Ok'"><p id="Ok">Gravado.</p><p><a href="{Orvo/Redirect}">Continuar</a></p></xsl:when>
<xsl:when test="Orvo/Error != 0"><p class="error" id="Error">Não foi possível ler a configuração do console (ele está rodando?).</p></xsl:when>
<xsl:otherwise>
<xsl:if test="Orvo/Errors = 601"><p class="error" id="Errors"><xsl:choose><xsl:when test="Orvo/ErrorText"><xsl:value-of select="Orvo/ErrorText"/></xsl:when><xsl:otherwise>Um valor foi recusado ou o console não respondeu.</xsl:otherwise></xsl:choose></p></xsl:if>
<p>Um site novo usa a conexão serial COM1 (<code>/dev/ttyS0</code> desta máquina) até que ela seja mudada aqui; vários sites na mesma máquina tentam todos essa mesma porta. Para ligar o site à central pela rede, escolha Ethernet e informe o endereço e a porta da central.</p>
<form method="post" action="orvoConfigComEdit.xml">
<input type="hidden" name="Id" value="{Orvo/Basic/Id}"/>
<table class="form">
<tr><td>Conexão ativa</td><td>
<label><input type="radio" name="ComEnabled" id="ComSerial" value="Serial"><xsl:if test="Orvo/Com/Serial/Enabled = 'TRUE'"><xsl:attribute name="checked">checked</xsl:attribute></xsl:if></input> Serial</label>
<label><input type="radio" name="ComEnabled" id="ComEthernet" value="Ethernet"><xsl:if test="Orvo/Com/Serial/Enabled != 'TRUE'"><xsl:attribute name="checked">checked</xsl:attribute></xsl:if></input> Ethernet</label>
</td></tr>
<tr><th colspan="2">Serial</th></tr>
<tr><td>Porta</td><td><input type="text" name="PortSerial" id="PortSerial" value="{Orvo/Com/Serial/Port}" list="serialPorts" maxlength="49"/><datalist id="serialPorts"></datalist></td></tr>
<tr><td>Log</td><td><input type="checkbox" name="LogSerial" id="LogSerial" value="1"><xsl:if test="Orvo/Com/Serial/Log = 'TRUE'"><xsl:attribute name="checked">checked</xsl:attribute></xsl:if></input></td></tr>
<tr><td>Log HDLC</td><td><input type="checkbox" name="LogSerialHdlc" id="LogSerialHdlc" value="1"><xsl:if test="Orvo/Com/Serial/LogHdlc = 'TRUE'"><xsl:attribute name="checked">checked</xsl:attribute></xsl:if></input></td></tr>
<tr><th colspan="2">Ethernet</th></tr>
<tr><td>Endereço IP</td><td><input type="text" name="Ip" id="Ip" value="{Orvo/Com/EthernetSerial/EnderecoIp}" maxlength="53"/><xsl:if test="Orvo/Com/EthernetSerial/EnderecoIp = '127.0.0.0'"><br/><span id="IpNone">127.0.0.0 quer dizer "nenhuma central": informe o endereço IP ou o nome da central para usar a conexão Ethernet.</span></xsl:if></td></tr>
<tr><td>Porta</td><td><input type="text" name="Porta" id="Porta" value="{Orvo/Com/EthernetSerial/Port}" maxlength="5"/></td></tr>
<tr><td>Log</td><td><input type="checkbox" name="LogEthernet" id="LogEthernet" value="1"><xsl:if test="Orvo/Com/EthernetSerial/Log = 'TRUE'"><xsl:attribute name="checked">checked</xsl:attribute></xsl:if></input></td></tr>
<tr><td>Log HDLC</td><td><input type="checkbox" name="LogEthernetHdlc" id="LogEthernetHdlc" value="1"><xsl:if test="Orvo/Com/EthernetSerial/LogHdlc = 'TRUE'"><xsl:attribute name="checked">checked</xsl:attribute></xsl:if></input></td></tr>
</table>
<input type="submit" class="button" name="btn_save" id="btn_save" value="Gravar"/>
</form>
<script type="text/javascript">
// The serial ports of this machine, as suggestions for the port field.
fetch('serialPorts.html', {credentials: 'same-origin'}).then(function (r) { return r.text(); }).then(function (text) {
  if (!/^(COM\d+)?(;COM\d+)*$/.test(text)) return;
  var list = document.getElementById('serialPorts');
  text.split(';').forEach(function (name) {
    if (!name) return;
    var option = document.createElement('option');
    option.value = name;
    list.appendChild(option);
  });
}).catch(function () {});
</script>
</xsl:otherwise>
</xsl:choose>
</div>
</div>
</body>
</html>
</xsl:template>

</xsl:stylesheet>
